// The themes by name: the user's own, in $XDG_DATA_HOME/huemark/themes
// (~/.local/share/huemark/themes), then the built-in ones; and the folder
// of what Huemark keeps between runs, $XDG_STATE_HOME/huemark
// (~/.local/state/huemark). The variables are read at each call.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "themes/builtin.h"

namespace themes {

// The folders; "" when neither the XDG variable (absolute) nor HOME gives one.
std::string user_theme_dir();
std::string state_dir();

// Where a THEME of the command line is found.
struct Source {
    enum Kind { File, Stdin, User, Builtin, Missing } kind = Missing;
    std::string path;                      // File and User: the file to read
    const BuiltinTheme* builtin = nullptr;  // Builtin
};
// A path to something that exists is that; "-" is standard input; a name
// (no '/') is the user's theme NAME.theme, else the built-in one, else
// Missing; text with a '/' that leads nowhere is a File, to say so.
Source find_theme(const std::string& given);

// A name --save-as takes: letters, digits, '-', '_' and '.', not first a
// '.' or a '-', at most kThemeNameBytes of them.
constexpr std::size_t kThemeNameBytes = 64;
bool valid_theme_name(std::string_view name);
// The file of the user's theme NAME; "" without a folder for it.
std::string user_theme_path(const std::string& name);

struct ListedTheme {
    std::string name, about;
    bool user = false;    // one of the user's own
    bool hidden = false;  // a built-in one that a theme of the user's of that name hides
};
// The user's themes, then the built-in ones, each group by name.
std::vector<ListedTheme> list_themes();

// Makes the folder and those above it that are missing, each 0700, and
// checks the folder as private_dir_fault does. "" or why not, "FOLDER: reason".
std::string make_private_dirs(const std::string& dir);
// "" when the folder is one to keep files in: a folder (or a link to one)
// of the user's own that no one else may write in; else why not.
std::string private_dir_fault(const std::string& dir);
// The same for what the folder dir, opened, is.
std::string folder_fault(const std::string& dir, const struct stat& st);
// The state folder, or its folder `sub` ("unsaved"), opened for openat (the
// caller closes it). With `make`, the folders that are missing are made
// 0700. A folder of Huemark's planted as a link in one others may write in
// is not followed ("FOLDER: refused: a symbolic link"), and the folder must
// be one private_dir_fault accepts. -1 with why, and errno ENOENT when it is
// not there.
int open_state_folder(const char* sub, bool make, std::string& why);

}  // namespace themes
