// The built-in themes. Each but the factory colors keeps every item at 3:1
// or more on the VGA palette; the tests hold them to it.
#include "themes/builtin.h"

#include "colorblock/items.h"

namespace themes {

namespace {

// Each text names all ten items in the order format_theme writes them, and the padding before '='
// is harmless because the parser ignores runs of blanks. The factory row has no text, so its
// colors are kept in one place, the items table, and builtin_text makes the lines from there.
constexpr BuiltinTheme kBuiltins[] = {
    {"factory", "Tarn's factory colors", nullptr},
    {"blue-screen", "the classic blue editor: yellow text on blue, cyan bars",
     "Blocked text        = Blue on Light Gray\n"
     "Error messages      = White on Red\n"
     "Text area           = Yellow on Blue\n"
     "Status line         = Black on Cyan\n"
     "Cursor line         = White on Blue\n"
     "EOF line/indicator  = Light Cyan on Blue\n"
     "Box borders         = White on Blue\n"
     "Popup windows       = White on Black\n"
     "Menu items          = Black on Cyan\n"
     "Selected menu items = Yellow on Black\n"},
    {"high-contrast", "white and yellow on black, black on light gray",
     "Blocked text        = Black on Light Gray\n"
     "Error messages      = Yellow on Red\n"
     "Text area           = White on Black\n"
     "Status line         = Black on Light Gray\n"
     "Cursor line         = Yellow on Black\n"
     "EOF line/indicator  = Light Cyan on Black\n"
     "Box borders         = White on Black\n"
     "Popup windows       = White on Black\n"
     "Menu items          = White on Blue\n"
     "Selected menu items = Black on Light Gray\n"},
    {"monochrome", "grays alone, for monochrome monitors and palettes",
     "Blocked text        = Black on Light Gray\n"
     "Error messages      = White on Black\n"
     "Text area           = Light Gray on Black\n"
     "Status line         = Black on Light Gray\n"
     "Cursor line         = White on Black\n"
     "EOF line/indicator  = Black on Light Gray\n"
     "Box borders         = Light Gray on Black\n"
     "Popup windows       = White on Black\n"
     "Menu items          = Light Gray on Black\n"
     "Selected menu items = Black on Light Gray\n"},
    {"colorblind-safe", "blue, yellow and grays: readable with any color vision",
     "Blocked text        = Black on Light Gray\n"
     "Error messages      = Yellow on Blue\n"
     "Text area           = White on Blue\n"
     "Status line         = Blue on Light Gray\n"
     "Cursor line         = Yellow on Blue\n"
     "EOF line/indicator  = Light Gray on Black\n"
     "Box borders         = Light Cyan on Blue\n"
     "Popup windows       = White on Black\n"
     "Menu items          = White on Blue\n"
     "Selected menu items = Black on Light Gray\n"},
    {"green-screen", "green phosphor: greens on black",
     "Blocked text        = Black on Green\n"
     "Error messages      = Yellow on Black\n"
     "Text area           = Light Green on Black\n"
     "Status line         = Black on Green\n"
     "Cursor line         = White on Black\n"
     "EOF line/indicator  = Green on Black\n"
     "Box borders         = Green on Black\n"
     "Popup windows       = Light Green on Black\n"
     "Menu items          = Light Green on Black\n"
     "Selected menu items = Black on Green\n"},
    {"paper", "dark text on light gray, blue bars",
     "Blocked text        = White on Blue\n"
     "Error messages      = White on Red\n"
     "Text area           = Black on Light Gray\n"
     "Status line         = White on Blue\n"
     "Cursor line         = Blue on Light Gray\n"
     "EOF line/indicator  = Dark Gray on Light Gray\n"
     "Box borders         = Black on Light Gray\n"
     "Popup windows       = Blue on Light Gray\n"
     "Menu items          = Black on Light Gray\n"
     "Selected menu items = White on Blue\n"},
};

}  // namespace

// The span views a static table, so it and pointers to its rows stay valid for the whole run. It
// includes the factory row, whose text is null: a caller that wants the lines of any row should go
// through builtin_text.
std::span<const BuiltinTheme> builtin_themes() { return kBuiltins; }

// Compares characters, not pointers, and case counts: "paper" is found, "Paper" gives nullptr. The
// result points into the static table and is not to be freed.
const BuiltinTheme* find_builtin(std::string_view name) {
    for (const BuiltinTheme& t : kBuiltins)
        if (name == t.name) return &t;
    return nullptr;
}

// The result is in color_items order; format_theme puts it into menu order.
ItemAttrs factory_attrs() {
    ItemAttrs attrs{};
    // Nothing is shifted here, so the sum is a proper attribute byte only if default_back already
    // has the background in its high bits: 0x0E + 0x10 = 0x1E, Yellow on Blue.
    for (int i = 0; i < colorblock::kItemCount; ++i)
        attrs[i] = static_cast<std::uint8_t>(colorblock::color_items[i].default_fore +
                                             colorblock::color_items[i].default_back);
    return attrs;
}

// The result can be parsed as a theme as it stands, since the '#' makes the heading a comment, as
// in "# paper: dark text on light gray, blue bars". The about text must therefore stay on one
// line: whatever followed a newline in it would be read as an item.
std::string builtin_text(const BuiltinTheme& theme) {
    const std::string head = std::string("# ") + theme.name + ": " + theme.about + "\n";
    // The null test has to come first, because building a std::string from a null pointer is
    // undefined. The factory lines are formatted anew at each call.
    return head + (theme.text != nullptr ? std::string(theme.text) : format_theme(factory_attrs()));
}

}  // namespace themes
