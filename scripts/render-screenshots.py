#!/usr/bin/python3
"""Renders the README's pictures from the real thing.

The three screens are fed, as the door sends them, to an independent terminal
emulator (pyte); the game in progress is a real `brimval LOCAL` session on a
pseudo-terminal, answered by this script. Each screen is drawn to a PNG.

Needs Debian's python3-pyte and python3-pil (docs only, not the build):
    scripts/render-screenshots.py BUILD_DIR
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

import pyte
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUT = os.path.join(ROOT, "docs", "images")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"

# The PC palette, by pyte's colour names; bright forms for bold.
PALETTE = {
    "black": (0, 0, 0), "blue": (0, 0, 170), "green": (0, 170, 0), "cyan": (0, 170, 170),
    "red": (170, 0, 0), "magenta": (170, 0, 170), "brown": (170, 85, 0),
    "white": (170, 170, 170), "default": (170, 170, 170),
}
BRIGHT = {
    "black": (85, 85, 85), "blue": (85, 85, 255), "green": (85, 255, 85),
    "cyan": (85, 255, 255), "red": (255, 85, 85), "magenta": (255, 85, 255),
    "brown": (255, 255, 85), "white": (255, 255, 255), "default": (255, 255, 255),
}


def colour(name, bold, background):
    if background:
        return (0, 0, 0) if name == "default" else PALETTE.get(name, (0, 0, 0))
    return (BRIGHT if bold else PALETTE).get(name, (170, 170, 170))


def render(screen, path, rows):
    font = ImageFont.truetype(FONT, 16)
    cw, ch = 10, 20
    img = Image.new("RGB", (cw * screen.columns, ch * rows), (0, 0, 0))
    draw = ImageDraw.Draw(img)
    for y in range(rows):
        line = screen.buffer[y]
        for x in range(screen.columns):
            c = line[x]
            fg = colour(c.fg, c.bold, False)
            bg = colour(c.bg, False, True)
            if c.reverse:
                fg, bg = bg, fg
            draw.rectangle([x * cw, y * ch, (x + 1) * cw - 1, (y + 1) * ch - 1], fill=bg)
            if c.data.strip():
                draw.text((x * cw, y * ch + 1), c.data, font=font, fill=fg)
    img.save(path)
    print("wrote", os.path.relpath(path, ROOT))


def screen_file(name):
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    stream.feed(b"\x1b[2J\x1b[H")
    with open(os.path.join(ROOT, "data", "screens", name), "rb") as f:
        for line in f.read().split(b"\r\n"):
            stream.feed(line.decode("cp437").encode("utf-8") + b"\r\n")
    return screen


class Session:
    """brimval LOCAL on a pseudo-terminal that is the sysop's terminal."""

    def __init__(self, build, doordir):
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(doordir)
            os.environ["TERM"] = "xterm"
            os.environ["LANG"] = "C.UTF-8"
            os.execv(os.path.join(build, "bin", "brimval"), ["brimval", "LOCAL"])
        self.fd = fd
        os.set_blocking(fd, False)
        import fcntl, struct, termios
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            r, _, _ = select.select([self.fd], [], [], 0.05)
            if r:
                try:
                    self.stream.feed(os.read(self.fd, 65536))
                except OSError:
                    return

    def wait_for(self, text, seconds=10):
        end = time.time() + seconds
        while time.time() < end:
            self.pump(0.1)
            if any(text in row for row in self.screen.display):
                return True
        raise SystemExit("never saw %r" % text)

    def type(self, keys):
        os.write(self.fd, keys.encode())


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    os.makedirs(OUT, exist_ok=True)
    for name in ("open.ans", "instruct.ans", "main.ans"):
        render(screen_file(name), os.path.join(OUT, name.replace(".ans", ".png")), 23)

    doordir = tempfile.mkdtemp(prefix="brimval-shot-")
    try:
        src = os.path.join(build, "doordir")
        for f in os.listdir(src):
            shutil.copy(os.path.join(src, f), doordir)
        s = Session(build, doordir)
        s.wait_for("Running on:")
        s.type("\r")
        s.wait_for("earn a bonus")
        s.type("\r")
        s.wait_for("Enter Choice")
        # Answer the first question with A; whatever the verdict, it is real.
        s.type("a")
        s.wait_for("Press (ENTER) to Continue")
        s.type("\r")
        s.wait_for("Enter Choice")
        s.pump(0.5)
        render(s.screen, os.path.join(OUT, "game.png"), 25)
        s.type("q")
        s.wait_for("Top Ten List")
        s.type("y")
        s.wait_for("Top Ten Scores")
        s.pump(0.5)
        render(s.screen, os.path.join(OUT, "topten.png"), 25)
        s.type("\r")
        s.pump(1.0)
    finally:
        shutil.rmtree(doordir, ignore_errors=True)


if __name__ == "__main__":
    main()
