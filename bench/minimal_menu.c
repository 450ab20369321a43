/* The least an ncursesw program does to move a bar over the main menu's
   fifteen rows: the floor for the CPU a key costs. Up and Down move the
   bar, Esc ends. On a terminal of 256 colors the rows and the bar have the
   colors Huemark's main menu has there (light gray on blue, yellow on
   magenta, as the nearest of the 256), so that the terminal is sent the
   same kind of stream; with the argument "8" they are the eight colors'
   pairs. */
#include <curses.h>
#include <locale.h>
#include <string.h>

static const char *const rows[15] = {
    "Blocked text", "Error messages", "Text area", "Status line", "Cursor line",
    "*Messages", "*Hi-lighted items", "EOF marker", "*Help screen", "Box borders",
    "Pop-up windows", "Menu items", "Selected menu items", "Restore defaults", "Exit/save changes",
};

int main(int argc, char **argv) {
    int bar = 0;
    setlocale(LC_CTYPE, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    start_color();
    const int eight = (argc > 1 && strcmp(argv[1], "8") == 0) || COLORS < 256;
    init_pair(1, eight ? COLOR_WHITE : 248, eight ? COLOR_BLUE : 19);
    init_pair(2, eight ? COLOR_YELLOW : 227, eight ? COLOR_MAGENTA : 127);
    bkgd(COLOR_PAIR(1));
    box(stdscr, 0, 0);
    for (int i = 0; i < 15; ++i) mvprintw(2 + i, 2, " %-22s", rows[i]);
    mvchgat(2, 2, 23, eight ? A_BOLD : A_NORMAL, 2, NULL);
    for (int key; (key = getch()) != 27;) {
        const int to = key == KEY_DOWN && bar < 14 ? bar + 1 : key == KEY_UP && bar > 0 ? bar - 1 : bar;
        if (to == bar) continue;
        mvchgat(2 + bar, 2, 23, A_NORMAL, 1, NULL);
        mvchgat(2 + to, 2, 23, eight ? A_BOLD : A_NORMAL, 2, NULL);
        bar = to;
    }
    endwin();
    return 0;
}
