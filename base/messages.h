// The messages of a library as one table: each text it prints or returns as
// a reason, a row of its own, so a test can hold the documentation against
// every one of them. A message whose parts vary is its pattern, each part a
// {NAME} (its word as the documentation writes it), which filled() puts in.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace messages {

// A row of a library's table: its name in the code, and its text.
template <typename Id>
struct Row {
    Id id;
    std::string_view text;
};

// Whether every row stands at its own id's place and every id has one: the
// code reaches a text by its id alone, so a row out of place would print another.
template <typename Id, std::size_t N>
constexpr bool in_order(const Row<Id> (&table)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(table[i].id) != i) return false;
    return N == static_cast<std::size_t>(Id::Count);
}

// The pattern with its {...} parts replaced, in order, by `parts`; a part
// past the last given is left out.
std::string filled(std::string_view pattern, std::initializer_list<std::string_view> parts);

}  // namespace messages

namespace files {

// Why a file could not be opened, as open_failure_reason words it.
enum class Msg { NoSuchFile, NotADirectory, PermissionDenied, IsADirectory, NotRegular, Count };

inline constexpr messages::Row<Msg> kMessages[] = {
    {Msg::NoSuchFile, "no such file"},
    {Msg::NotADirectory, "not a directory"},
    {Msg::PermissionDenied, "permission denied"},
    {Msg::IsADirectory, "is a directory"},
    {Msg::NotRegular, "not a regular file"},
};
static_assert(messages::in_order(kMessages));

constexpr std::string_view message(Msg id) { return kMessages[static_cast<std::size_t>(id)].text; }

}  // namespace files
