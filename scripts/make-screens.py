#!/usr/bin/env python3
"""Draws the door's three ANSI screens (CP437, 80 columns, rows 1-20).

The screens are shown line by line, so each line is one screen row: no
cursor movement, no line longer than 79 visible characters, and at most 20
lines, because a 21st line makes the door pause for the next page. Rows 21-23
stay free for the game's prompts.
"""
import os
import sys

ESC = "\x1b"
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def colour(fore, back=0):
    bright = "1" if fore > 7 else "0"
    return f"{ESC}[{bright};3{PC_TO_ANSI[fore & 7]};4{PC_TO_ANSI[back & 7]}m"


class Row:
    """One screen row built from coloured runs placed at columns."""

    def __init__(self):
        self.cells = [(" ", 7)] * 79

    def put(self, col, text, fore):
        for i, ch in enumerate(text):
            c = col - 1 + i
            if 0 <= c < 79:
                self.cells[c] = (ch, fore)
        return self

    def encode(self):
        # Drop trailing blanks, then emit a colour change only where needed.
        cells = list(self.cells)
        while cells and cells[-1][0] == " ":
            cells.pop()
        out, cur = "", None
        for ch, fore in cells:
            if ch != " " and fore != cur:
                out += colour(fore)
                cur = fore
            out += ch
        return (out + ESC + "[0m").encode("cp437")


def frame_line(left, fill, right, width=79):
    return left + fill * (width - 2) + right


def centred(text, width=79):
    return (width - len(text)) // 2 + 1


FONT = {
    "B": ["████ ", "█   █", "████ ", "█   █", "████ "],
    "R": ["████ ", "█   █", "████ ", "█  █ ", "█   █"],
    "I": ["█████", "  █  ", "  █  ", "  █  ", "█████"],
    "M": ["█   █", "██ ██", "█ █ █", "█   █", "█   █"],
    "V": ["█   █", "█   █", "█   █", " █ █ ", "  █  "],
    "A": [" ███ ", "█   █", "█████", "█   █", "█   █"],
    "L": ["█    ", "█    ", "█    ", "█    ", "█████"],
    "E": ["█████", "█    ", "████ ", "█    ", "█████"],
    "T": ["█████", "  █  ", "  █  ", "  █  ", "  █  "],
    " ": ["   ", "   ", "   ", "   ", "   "],
}


def banner(word):
    return [" ".join(FONT[ch][r] for ch in word) for r in range(5)]


def titled_rows(title):
    """Twenty empty rows under a framed title on rows 1-3."""
    rows = [Row() for _ in range(20)]
    rows[0].put(1, frame_line("╔", "═", "╗"), 9)
    rows[1].put(1, "║", 9).put(centred(title), title, 14).put(79, "║", 9)
    rows[2].put(1, frame_line("╚", "═", "╝"), 9)
    return rows


def open_screen():
    rows = [Row() for _ in range(20)]
    rows[0].put(1, frame_line("╔", "═", "╗"), 9)
    for r in range(1, 15):
        rows[r].put(1, "║", 9).put(79, "║", 9)
    rows[15].put(1, frame_line("╚", "═", "╝"), 9)
    for i, line in enumerate(banner("BRIMVALE")):
        rows[2 + i].put(centred(line), line, 14)
    for i, line in enumerate(banner("TRIVIA")):
        rows[8 + i].put(centred(line), line, 12)
    tag = "A multiple-choice trivia door  -  one game a day  -  v1.0"
    rows[14].put(centred(tag), tag, 11)
    rows[16].put(3, "░▒▓", 1).put(74, "▓▒░", 1)
    # Rows 18 and 19 from column 28 carry "Running on:" and "Your Sysop:".
    rows[17].put(3, "░▒▓", 1).put(74, "▓▒░", 1)
    rows[18].put(3, "░▒▓", 1).put(74, "▓▒░", 1)
    rows[19].put(1, "─" * 79, 1)
    return rows


def instruct_screen():
    rows = titled_rows("How to play Brimvale Trivia")
    text = [
        (11, "Each question comes with three answers: A, B and C."),
        (11, "Type the letter of the answer you think is right."),
        (0, ""),
        (10, "A right answer scores 1000 points."),
        (12, "A wrong answer takes 500 points off (never below 0)."),
        (0, ""),
        (14, "Answer ten or more right and you earn a bonus question:"),
        (15, "   10 to 15 right answers ....  5000 points"),
        (15, "   16 to 19 right answers ....  7000 points"),
        (15, "   20 right answers ......... 10,000 points"),
        (0, ""),
        (11, "You may play one game a day. The best scores go on the"),
        (11, "Top Ten list, which you can view at the end of the game."),
        (0, ""),
        (13, "Press Q at any question to quit the game."),
    ]
    for i, (fore, line) in enumerate(text):
        if line:
            rows[4 + i].put(6, line, fore)
    rows[19].put(1, "─" * 79, 1)
    return rows


def main_screen():
    rows = titled_rows("B R I M V A L E    T R I V I A")
    rows[4].put(3, "Question:", 9)          # number at column 13
    rows[5].put(3, "─" * 75, 1)
    for r, letter in ((8, "A)"), (9, "B)"), (10, "C)")):
        rows[r].put(21, letter, 11)         # answers start at column 25
    rows[14].put(3, "─" * 75, 1)
    rows[16].put(17, "Right Answers:", 9)   # value at column 33
    rows[16].put(53, "Questions Left:", 9)  # value at column 69
    rows[18].put(17, "Wrong Answers:", 9)   # value at column 33
    rows[18].put(54, "Score:", 9)           # value at column 61
    foot = " Answer A, B or C  -  Q quits "
    rows[19].put(1, "═" * 79, 1).put(centred(foot), foot, 11)
    return rows


def write(path, rows):
    with open(path, "wb") as f:
        for row in rows:
            f.write(row.encode() + b"\r\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "data", "screens")
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "open.ans"), open_screen())
    write(os.path.join(out, "instruct.ans"), instruct_screen())
    write(os.path.join(out, "main.ans"), main_screen())


if __name__ == "__main__":
    main()
