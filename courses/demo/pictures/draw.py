#!/usr/bin/python3
"""Draws the demo course's pictures as PNG files in this folder.

Every picture uses only the four colours of graphics palette 1 as the
course shows them (black, cyan, magenta, light grey), so converting a PNG
to a picture file maps each pixel to itself. Sizes keep within the buffers
of the programs that load them:

  man1..man3, fem1..fem3   48 x 60   the face selection (1,002-byte buffer)
  seller, buyer            80 x 88   the two speakers of the picture response
                                      (7,402 and 4,002 bytes)
  vague-need, clear-need   72 x 36  the picture set page, upper row (702 bytes)
  concern, no-need         72 x 24   the picture set page, lower row
  VEKO.SCR                 12 x 8    the bullet of the picture text page (102 bytes)
  logo                     40 x 32   the shared picture in the top-left corner

The build converts each NAME.png to the picture file NAME.scr, and a
NAME.EXT.png that names its extension to NAME.EXT (VEKO.SCR.png to VEKO.SCR);
picture-names.txt names the picture file of a PNG named for what it shows.

Run it again after a change: /usr/bin/python3 draw.py (the Debian python3 with python3-pil)
"""
import os

from PIL import Image, ImageDraw

BLACK, CYAN, MAGENTA, GREY = (0, 0, 0), (0, 170, 170), (170, 0, 170), (170, 170, 170)
HERE = os.path.dirname(os.path.abspath(__file__))


def new(width, height):
    image = Image.new("RGB", (width, height), BLACK)
    return image, ImageDraw.Draw(image)


def save(image, name):
    image.save(os.path.join(HERE, name + ".png"))


def face(name, woman, hair, shirt, variant):
    image, d = new(48, 60)
    # shoulders and collar
    d.pieslice((2, 44, 46, 84), 180, 360, fill=shirt)
    d.polygon([(19, 45), (24, 52), (29, 45)], fill=GREY)
    if not woman:
        d.polygon([(23, 47), (25, 47), (26, 56), (24, 59), (22, 56)], fill=MAGENTA if shirt != MAGENTA else CYAN)
    # neck and head
    d.rectangle((20, 36, 28, 46), fill=GREY)
    if woman and variant != 2:
        d.ellipse((8, 4, 40, 44), fill=hair)  # hair behind the face
        d.rectangle((8, 22, 40, 46), fill=hair)
    d.ellipse((12, 8, 36, 40), fill=GREY)
    # hair on top
    if woman:
        d.chord((10, 4, 38, 28), 180, 360, fill=hair)
        if variant == 2:  # short hair with a bun
            d.ellipse((19, 0, 29, 8), fill=hair)
            d.rectangle((10, 14, 13, 26), fill=hair)
            d.rectangle((35, 14, 38, 26), fill=hair)
    else:
        if variant == 3:  # bald with a rim of hair
            d.rectangle((11, 16, 13, 26), fill=hair)
            d.rectangle((35, 16, 37, 26), fill=hair)
        else:
            d.chord((11, 5, 37, 26), 180, 360, fill=hair)
            if variant == 2:
                d.polygon([(12, 14), (24, 8), (20, 16)], fill=hair)
    # eyes, nose, mouth
    d.rectangle((17, 21, 19, 23), fill=BLACK)
    d.rectangle((29, 21, 31, 23), fill=BLACK)
    if variant == 1 and not woman:  # glasses
        d.rectangle((15, 19, 21, 25), outline=CYAN)
        d.rectangle((27, 19, 33, 25), outline=CYAN)
        d.line((22, 21, 26, 21), fill=CYAN)
    d.line((24, 25, 24, 29), fill=BLACK)
    d.arc((18, 27, 30, 35), 20, 160, fill=MAGENTA if woman else BLACK)
    if variant == 3 and not woman:  # moustache
        d.rectangle((19, 30, 29, 31), fill=hair)
    save(image, name)


def speaker(name, woman):
    image, d = new(80, 88)
    # body behind a desk, facing the other speaker
    d.pieslice((8, 52, 72, 120), 180, 360, fill=MAGENTA if woman else CYAN)
    d.rectangle((34, 44, 46, 56), fill=GREY)
    if woman:
        d.ellipse((20, 4, 60, 52), fill=MAGENTA)
        d.rectangle((20, 26, 60, 56), fill=MAGENTA)
    d.ellipse((24, 10, 56, 50), fill=GREY)
    if woman:
        d.chord((22, 4, 58, 34), 180, 360, fill=MAGENTA)
    else:
        d.chord((24, 8, 56, 32), 180, 360, fill=CYAN)
        d.polygon([(34, 54), (40, 62), (46, 54)], fill=BLACK)
        d.polygon([(39, 58), (41, 58), (43, 74), (40, 78), (37, 74)], fill=MAGENTA)
    d.rectangle((31, 26, 34, 29), fill=BLACK)
    d.rectangle((46, 26, 49, 29), fill=BLACK)
    d.line((40, 31, 40, 36), fill=BLACK)
    d.arc((32, 34, 48, 44), 20, 160, fill=BLACK)
    # the desk between the two
    d.rectangle((0, 76, 79, 87), fill=GREY)
    d.line((0, 78, 79, 78), fill=BLACK)
    if woman:  # a clipboard with the temperature log
        d.rectangle((6, 60, 22, 76), fill=CYAN)
        for y in range(63, 75, 3):
            d.line((9, y, 19, y), fill=BLACK)
    else:  # a sensor probe on the desk
        d.rectangle((60, 68, 70, 76), fill=CYAN)
        d.line((65, 58, 65, 68), fill=GREY)
        d.ellipse((63, 55, 67, 59), fill=MAGENTA)
    save(image, name)


def sign(name, height, draw):
    image, d = new(72, height)
    d.rectangle((0, 0, 71, height - 1), outline=GREY)
    draw(d, height)
    save(image, name)


def vague(d, h):  # a cloud with a question mark
    for box in ((14, 10, 34, 26), (26, 6, 48, 26), (40, 10, 58, 28), (20, 16, 52, 30)):
        d.ellipse(box, fill=GREY)
    d.arc((30, 10, 42, 20), 180, 40, fill=MAGENTA, width=2)
    d.line((39, 19, 36, 22), fill=MAGENTA, width=2)
    d.rectangle((35, 25, 36, 26), fill=MAGENTA)


def clear(d, h):  # a target with an arrow in the middle
    for r, colour in ((15, CYAN), (11, BLACK), (8, CYAN), (4, MAGENTA)):
        d.ellipse((36 - r, 18 - r, 36 + r, 18 + r), fill=colour)
    d.line((36, 18, 62, 4), fill=GREY, width=2)
    d.polygon([(60, 2), (66, 2), (62, 8)], fill=GREY)


def concern(d, h):  # a warning triangle
    d.polygon([(36, 2), (52, 21), (20, 21)], fill=MAGENTA)
    d.polygon([(36, 6), (48, 19), (24, 19)], fill=BLACK)
    d.rectangle((35, 9, 37, 15), fill=GREY)
    d.rectangle((35, 17, 37, 18), fill=GREY)


def no_need(d, h):  # a crossed circle
    d.ellipse((26, 2, 46, 21), fill=CYAN)
    d.ellipse((29, 5, 43, 18), fill=BLACK)
    d.line((30, 18, 43, 5), fill=CYAN, width=3)


def bullet():
    image, d = new(12, 8)
    d.line((1, 4, 4, 7), fill=MAGENTA, width=2)
    d.line((4, 7, 10, 0), fill=MAGENTA, width=2)
    save(image, "VEKO.SCR")  # the program asks for "VEKO.SCR", capitals included


def logo():
    image, d = new(40, 32)
    d.rectangle((0, 0, 39, 31), fill=MAGENTA)
    d.rectangle((2, 2, 37, 29), fill=BLACK)
    # a kestrel in flight over a thermometer
    d.polygon([(6, 12), (20, 8), (34, 12), (20, 14)], fill=GREY)
    d.polygon([(18, 12), (22, 12), (20, 20)], fill=GREY)
    d.rectangle((19, 18, 21, 25), fill=MAGENTA)
    d.ellipse((17, 23, 23, 28), fill=MAGENTA)
    save(image, "logo")


if __name__ == "__main__":
    face("man1", False, CYAN, CYAN, 1)
    face("man2", False, MAGENTA, GREY, 2)
    face("man3", False, GREY, MAGENTA, 3)
    face("fem1", True, MAGENTA, CYAN, 1)
    face("fem2", True, MAGENTA, CYAN, 2)
    face("fem3", True, CYAN, MAGENTA, 3)
    speaker("seller", False)
    speaker("buyer", True)
    sign("vague-need", 36, vague)
    sign("clear-need", 36, clear)
    sign("concern", 24, concern)
    sign("no-need", 24, no_need)
    bullet()
    logo()
