#include "terminal/keys.h"

namespace terminal {
namespace {

constexpr int kEsc = 27;
constexpr int kBel = 7;

// Reads through the caller's source, but never more than a sequence can
// sensibly hold: a stream of junk ends the drop instead of swallowing keys.
class Tail {
public:
    explicit Tail(const std::function<int()>& next) : next_(next) {}
    int get() { return budget_-- > 0 ? next_() : -1; }

private:
    const std::function<int()>& next_;
    int budget_ = 256;
};

void drop_after_escape(Tail& tail, int first);

// OSC, DCS, APC, PM, SOS: a string ended by BEL or ESC backslash.
void drop_control_string(Tail& tail) {
    for (int c = tail.get(); c >= 0 && c != kBel; c = tail.get()) {
        if (c == kEsc) {
            tail.get();
            return;
        }
    }
}

// CSI: parameter and intermediate bytes, then one final byte 0x40-0x7E.
void drop_control_sequence(Tail& tail) {
    int c = tail.get();
    if (c == 'M') {  // X10 mouse report: three raw bytes follow the final M
        for (int i = 0; i < 3 && tail.get() >= 0; ++i) {}
        return;
    }
    if (c == '[') {  // Linux console F1-F5: ESC [ [ letter
        tail.get();
        return;
    }
    for (; c >= 0x20 && c <= 0x3F; c = tail.get()) {}
    if (c == kEsc) drop_after_escape(tail, tail.get());
    // Anything else is the final byte, or a stray that ends the sequence.
}

bool starts_sequence(int first) {
    switch (first) {
    case '[':
    case 'O':
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X': return true;
    default: return false;
    }
}

// ESC and first begin a sequence: the rest of it.
void drop_after_escape(Tail& tail, int first) {
    switch (first) {
    case '[': drop_control_sequence(tail); break;
    case 'O': tail.get(); break;  // SS3 and one byte
    case kEsc: drop_after_escape(tail, tail.get()); break;  // a sequence cut short by another
    default:
        if (starts_sequence(first)) drop_control_string(tail);
        break;  // a stray byte ends it
    }
}

}  // namespace

EscapeRead drop_escape_tail(const std::function<int()>& next) {
    Tail tail(next);
    const int first = tail.get();
    if (first < 0) return {EscapeTail::Bare};
    if (!starts_sequence(first)) return {EscapeTail::KeyAfter, first};
    drop_after_escape(tail, first);
    return {EscapeTail::Dropped};
}

void drop_mouse_report(std::string_view prefix, const std::function<int()>& next) {
    if (prefix.empty() || prefix[0] != kEsc) return;
    std::size_t replayed = 1;  // the ESC itself is what drop_escape_tail follows
    drop_escape_tail([&]() -> int {
        if (replayed < prefix.size()) return static_cast<unsigned char>(prefix[replayed++]);
        return next();
    });
}

}  // namespace terminal
