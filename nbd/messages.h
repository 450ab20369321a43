// The reasons QEMU's images are refused for, and the words of qemu-nbd's
// failures, as their table (base/messages.h): the code gives them from here
// alone. Those of an image's chain are put together: WHO is "it" or "its
// backing file 'NAME'", NAMED what WHO names, and a reason follows it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/messages.h"

namespace nbd {

// Turns a reason's identifier into the line a caller reports. An enumerator's value is the index
// of its row in kMessages, so the enum and the table must change together and in the same order.
// message() gives a row's text as it stands, and said() puts parts into its placeholders. Some
// rows are only pieces, which inspect() nests by passing one result as a part of the next.
enum class Msg {
    Missing,
    CannotLoad,
    NotLibnbd,
    InUseByQemu,
    QemuCannotOpen,
    NotServed,
    NoAnswer,
    Stopped,
    Ended,
    EndedBySignal,
    EndedWithStatus,
    // Chosen over EndedWithStatus when qemu_reason() has text left from the child's standard
    // error.
    EndedWithStatusFor,
    NotOpen,
    NoSocketFolder,
    NoSocketFolderFor,
    NoLink,
    NoSocket,
    NotStarted,
    // An image's chain.
    It,
    ItsBackingFile,
    WhoSays,
    // A length of 1023 bytes passes and 1024 is refused, before the name is read.
    NameTooLong,
    ParentUnquoted,
    NotExamined,
    KeepsData,
    KeepsDataIn,
    NamesExtent,
    NamesBackingFile,
    // Joins a NAMED piece to a reason, so the reasons used here begin with "which": "it names the
    // backing file X" and LeadsBack give "it names the backing file X, which leads back into its
    // own chain".
    NamedWhy,
    NotInOwnFolder,
    FileOfChain,
    OwnDescriptor,
    NotLocal,
    // With a limit of 16, the sixteenth backing file may be opened, but is refused if it names
    // another.
    ChainTooLong,
    UnreadFormat,
    LeadsBack,
    CannotBeOpened,
    NoSuchFile,
    NotRegular,
    // Stays last and has no row: its value is the number of messages above it.
    Count
};

inline constexpr messages::Row<Msg> kMessages[] = {
    {Msg::Missing, "a {format}; install qemu-utils and libnbd0 to reach inside it"},
    {Msg::CannotLoad, "libnbd cannot be loaded: {reason}"},
    {Msg::NotLibnbd, "{FILE}: not libnbd"},
    {Msg::InUseByQemu, "the image is in use by QEMU"},
    {Msg::QemuCannotOpen, "QEMU cannot open it: {reason}"},
    {Msg::NotServed, "qemu-nbd did not serve it: {reason}"},
    {Msg::NoAnswer, "qemu-nbd did not answer within {N} s"},
    {Msg::Stopped, "qemu-nbd stopped answering"},
    {Msg::Ended, "qemu-nbd ended: {reason}"},
    {Msg::EndedBySignal, "qemu-nbd was ended by signal {N}"},
    {Msg::EndedWithStatus, "qemu-nbd ended with status {N}"},
    {Msg::EndedWithStatusFor, "qemu-nbd ended with status {N}: {reason}"},
    {Msg::NotOpen, "the image is not open"},
    {Msg::NoSocketFolder, "no folder for qemu-nbd's socket"},
    {Msg::NoSocketFolderFor, "no folder for qemu-nbd's socket: {reason}"},
    {Msg::NoLink, "no link for qemu-nbd in {DIR}: {reason}"},
    {Msg::NoSocket, "no socket for qemu-nbd: {reason}"},
    {Msg::NotStarted, "qemu-nbd could not be started: {reason}"},

    {Msg::It, "it"},
    {Msg::ItsBackingFile, "its backing file {NAME}"},
    {Msg::WhoSays, "{who}: {reason}"},
    {Msg::NameTooLong, "its backing file's name is longer than {N} bytes"},
    {Msg::ParentUnquoted, "its parent's name is not closed by a quote"},
    {Msg::NotExamined, "it could not be examined"},
    {Msg::KeepsData, "{who} keeps its data in another file; Huemark reads only images that hold their own data"},
    {Msg::KeepsDataIn, "{who} keeps its data in another file, {NAME}; Huemark reads only images that hold their own data"},
    {Msg::NamesExtent, "{who} names the extent {NAME}"},
    {Msg::NamesBackingFile, "{who} names the backing file {NAME}"},
    {Msg::NamedWhy, "{NAMED}, {reason}"},
    {Msg::NotInOwnFolder, "which is not in its own folder"},
    {Msg::FileOfChain, "which is a file of its chain already"},
    {Msg::OwnDescriptor, "which is a descriptor of its own"},
    {Msg::NotLocal, "which is not a local file; Huemark follows only local files"},
    {Msg::ChainTooLong, "its chain of backing files is longer than {N}"},
    {Msg::UnreadFormat, "{NAMED} as a {FORMAT} image, a format Huemark does not read"},
    {Msg::LeadsBack, "which leads back into its own chain"},
    {Msg::CannotBeOpened, "which cannot be opened: {reason}"},
    {Msg::NoSuchFile, "no such file"},
    {Msg::NotRegular, "which is not a regular file"},
};
// A row out of place would make message() return another reason's words, so the build stops here
// instead.
static_assert(messages::in_order(kMessages));

// Count must not be passed, as it indexes past the last row. Callers also use data() of the result
// as a C string, so the texts must stay NUL-terminated literals.
constexpr std::string_view message(Msg id) { return kMessages[static_cast<std::size_t>(id)].text; }
// A row with its parts put in.
inline std::string said(Msg id, std::initializer_list<std::string_view> parts = {}) {
    // Parts are given by position, in the order of the row's placeholders. They are views, so
    // temporaries such as std::to_string() last just long enough for this call.
    return messages::filled(message(id), parts);
}

}  // namespace nbd
