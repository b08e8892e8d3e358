"""Log-log line plots written as PNG with nothing but the standard library.

A small raster canvas (lines, boxes, a 5x7 pixel font) and a panel layout
for scaling plots: x and y on decade axes, one line with markers per series,
a legend in the panel's corner.
"""

import math
import struct
import zlib

# 5x7 glyphs, one string per row, '#' for ink; letters with a descender
# have two more rows below the baseline.
_FONT = {
    ' ': ['.....'] * 7,
    '0': ['.###.', '#...#', '#..##', '#.#.#', '##..#', '#...#', '.###.'],
    '1': ['..#..', '.##..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    '2': ['.###.', '#...#', '....#', '...#.', '..#..', '.#...', '#####'],
    '3': ['#####', '...#.', '..#..', '...#.', '....#', '#...#', '.###.'],
    '4': ['...#.', '..##.', '.#.#.', '#..#.', '#####', '...#.', '...#.'],
    '5': ['#####', '#....', '####.', '....#', '....#', '#...#', '.###.'],
    '6': ['..##.', '.#...', '#....', '####.', '#...#', '#...#', '.###.'],
    '7': ['#####', '....#', '...#.', '..#..', '.#...', '.#...', '.#...'],
    '8': ['.###.', '#...#', '#...#', '.###.', '#...#', '#...#', '.###.'],
    '9': ['.###.', '#...#', '#...#', '.####', '....#', '...#.', '.##..'],
    'A': ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'B': ['####.', '#...#', '#...#', '####.', '#...#', '#...#', '####.'],
    'C': ['.###.', '#...#', '#....', '#....', '#....', '#...#', '.###.'],
    'D': ['###..', '#..#.', '#...#', '#...#', '#...#', '#..#.', '###..'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'F': ['#####', '#....', '#....', '####.', '#....', '#....', '#....'],
    'G': ['.###.', '#...#', '#....', '#.###', '#...#', '#...#', '.####'],
    'H': ['#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'I': ['.###.', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'J': ['..###', '...#.', '...#.', '...#.', '...#.', '#..#.', '.##..'],
    'K': ['#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#'],
    'L': ['#....', '#....', '#....', '#....', '#....', '#....', '#####'],
    'M': ['#...#', '##.##', '#.#.#', '#.#.#', '#...#', '#...#', '#...#'],
    'N': ['#...#', '#...#', '##..#', '#.#.#', '#..##', '#...#', '#...#'],
    'O': ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'P': ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
    'Q': ['.###.', '#...#', '#...#', '#...#', '#.#.#', '#..#.', '.##.#'],
    'R': ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
    'S': ['.####', '#....', '#....', '.###.', '....#', '....#', '####.'],
    'T': ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
    'U': ['#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    'V': ['#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'W': ['#...#', '#...#', '#...#', '#.#.#', '#.#.#', '#.#.#', '.#.#.'],
    'X': ['#...#', '#...#', '.#.#.', '..#..', '.#.#.', '#...#', '#...#'],
    'Y': ['#...#', '#...#', '.#.#.', '..#..', '..#..', '..#..', '..#..'],
    'Z': ['#####', '....#', '...#.', '..#..', '.#...', '#....', '#####'],
    'a': ['.....', '.....', '.###.', '....#', '.####', '#...#', '.####'],
    'b': ['#....', '#....', '#.##.', '##..#', '#...#', '#...#', '####.'],
    'c': ['.....', '.....', '.###.', '#....', '#....', '#...#', '.###.'],
    'd': ['....#', '....#', '.##.#', '#..##', '#...#', '#...#', '.####'],
    'e': ['.....', '.....', '.###.', '#...#', '#####', '#....', '.###.'],
    'f': ['..##.', '.#..#', '.#...', '###..', '.#...', '.#...', '.#...'],
    'g': ['.....', '.....', '.####', '#...#', '#...#', '.####', '....#', '....#', '.###.'],
    'h': ['#....', '#....', '#.##.', '##..#', '#...#', '#...#', '#...#'],
    'i': ['..#..', '.....', '.##..', '..#..', '..#..', '..#..', '.###.'],
    'j': ['...#.', '.....', '..##.', '...#.', '...#.', '...#.', '...#.', '#..#.', '.##..'],
    'k': ['#....', '#....', '#..#.', '#.#..', '##...', '#.#..', '#..#.'],
    'l': ['.##..', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'm': ['.....', '.....', '##.#.', '#.#.#', '#.#.#', '#...#', '#...#'],
    'n': ['.....', '.....', '#.##.', '##..#', '#...#', '#...#', '#...#'],
    'o': ['.....', '.....', '.###.', '#...#', '#...#', '#...#', '.###.'],
    'p': ['.....', '.....', '####.', '#...#', '#...#', '#...#', '####.', '#....', '#....'],
    'q': ['.....', '.....', '.####', '#...#', '#...#', '#...#', '.####', '....#', '....#'],
    'r': ['.....', '.....', '#.##.', '##..#', '#....', '#....', '#....'],
    's': ['.....', '.....', '.###.', '#....', '.###.', '....#', '####.'],
    't': ['.#...', '.#...', '###..', '.#...', '.#...', '.#..#', '..##.'],
    'u': ['.....', '.....', '#...#', '#...#', '#...#', '#..##', '.##.#'],
    'v': ['.....', '.....', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
    'w': ['.....', '.....', '#...#', '#...#', '#.#.#', '#.#.#', '.#.#.'],
    'x': ['.....', '.....', '#...#', '.#.#.', '..#..', '.#.#.', '#...#'],
    'y': ['.....', '.....', '#...#', '#...#', '#...#', '#...#', '.####', '....#', '.###.'],
    'z': ['.....', '.....', '#####', '...#.', '..#..', '.#...', '#####'],
    '.': ['.....', '.....', '.....', '.....', '.....', '.##..', '.##..'],
    ',': ['.....', '.....', '.....', '.....', '.##..', '..#..', '.#...'],
    '-': ['.....', '.....', '.....', '#####', '.....', '.....', '.....'],
    '+': ['.....', '..#..', '..#..', '#####', '..#..', '..#..', '.....'],
    '=': ['.....', '.....', '#####', '.....', '#####', '.....', '.....'],
    '(': ['...#.', '..#..', '.#...', '.#...', '.#...', '..#..', '...#.'],
    ')': ['.#...', '..#..', '...#.', '...#.', '...#.', '..#..', '.#...'],
    '/': ['.....', '....#', '...#.', '..#..', '.#...', '#....', '.....'],
    ':': ['.....', '.##..', '.##..', '.....', '.##..', '.##..', '.....'],
    '^': ['..#..', '.#.#.', '#...#', '.....', '.....', '.....', '.....'],
    '%': ['##...', '##..#', '...#.', '..#..', '.#...', '#..##', '...##'],
    '_': ['.....', '.....', '.....', '.....', '.....', '.....', '#####'],
    "'": ['..#..', '..#..', '.#...', '.....', '.....', '.....', '.....'],
    '<': ['...#.', '..#..', '.#...', '#....', '.#...', '..#..', '...#.'],
    '>': ['.#...', '..#..', '...#.', '....#', '...#.', '..#..', '.#...'],
    '*': ['.....', '..#..', '#.#.#', '.###.', '#.#.#', '..#..', '.....'],
}


class Canvas:
    def __init__(self, width, height, background=(255, 255, 255)):
        self.width, self.height = width, height
        self.pixels = bytearray(bytes(background) * (width * height))

    def dot(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = 3 * (y * self.width + x)
            self.pixels[i:i + 3] = bytes(color)

    def box(self, x0, y0, x1, y1, color):
        for y in range(max(0, y0), min(self.height, y1 + 1)):
            for x in range(max(0, x0), min(self.width, x1 + 1)):
                self.dot(x, y, color)

    def line(self, x0, y0, x1, y1, color, width=1, dash=None):
        """A line `width` pixels thick; `dash` is (on, off) in pixels."""
        length = max(abs(x1 - x0), abs(y1 - y0), 1)
        half = width // 2
        for step in range(length + 1):
            if dash and (step % (dash[0] + dash[1])) >= dash[0]:
                continue
            x = round(x0 + (x1 - x0) * step / length)
            y = round(y0 + (y1 - y0) * step / length)
            for dy in range(-half, width - half):
                for dx in range(-half, width - half):
                    self.dot(x + dx, y + dy, color)

    def text_width(self, text, scale=1):
        return len(text) * 6 * scale - scale

    def text(self, x, y, text, color=(0, 0, 0), scale=1, align='left'):
        """Writes `text` with its top at y; align is left, center or right."""
        if align == 'center':
            x -= self.text_width(text, scale) // 2
        elif align == 'right':
            x -= self.text_width(text, scale)
        for ch in text:
            glyph = _FONT.get(ch, _FONT['*'])
            for row, bits in enumerate(glyph):
                for col, bit in enumerate(bits):
                    if bit == '#':
                        self.box(x + col * scale, y + row * scale,
                                 x + col * scale + scale - 1,
                                 y + row * scale + scale - 1, color)
            x += 6 * scale

    def vertical_text(self, x, y, text, color=(0, 0, 0), scale=1):
        """Writes `text` bottom to top, centred on y, its left edge at x."""
        height = self.text_width(text, scale)
        y += height // 2
        for ch in text:
            glyph = _FONT.get(ch, _FONT['*'])
            for row, bits in enumerate(glyph):
                for col, bit in enumerate(bits):
                    if bit == '#':
                        self.box(x + row * scale, y - col * scale - scale + 1,
                                 x + row * scale + scale - 1, y - col * scale,
                                 color)
            y -= 6 * scale

    def save(self, path):
        rows = b''.join(
            b'\x00' + bytes(self.pixels[3 * y * self.width:3 * (y + 1) * self.width])
            for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return (struct.pack('>I', len(data)) + body +
                    struct.pack('>I', zlib.crc32(body) & 0xffffffff))

        header = struct.pack('>IIBBBBB', self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, 'wb') as out:
            out.write(b'\x89PNG\r\n\x1a\n')
            out.write(chunk(b'IHDR', header))
            out.write(chunk(b'IDAT', zlib.compress(rows, 9)))
            out.write(chunk(b'IEND', b''))


def _power_label(canvas, x, y, exponent, align, scale):
    """Writes 10^exponent as "10" with a raised exponent."""
    base, sup = '10', str(exponent)
    width = canvas.text_width(base, scale) + scale + canvas.text_width(sup, 1) + 2
    if align == 'right':
        x -= width
    elif align == 'center':
        x -= width // 2
    canvas.text(x, y, base, scale=scale)
    canvas.text(x + canvas.text_width(base, scale) + scale + 1, y - 3, sup, scale=1)


def _decades(values):
    low = math.floor(math.log10(min(values)))
    high = math.ceil(math.log10(max(values)))
    if high == low:
        high += 1
    return low, high


def draw_panel(canvas, box, title, xlabel, ylabel, series):
    """One log-log panel inside box = (x0, y0, x1, y1).

    series: list of dicts with 'label', 'color', 'points' [(x, y)], and
    optionally 'dash'.
    """
    x0, y0, x1, y1 = box
    left, right, top, bottom = x0 + 80, x1 - 30, y0 + 40, y1 - 130
    xs = [p[0] for s in series for p in s['points']]
    ys = [p[1] for s in series for p in s['points'] if p[1] > 0]
    canvas.text((left + right) // 2, y0 + 12, title, scale=2, align='center')
    if not xs or not ys:
        canvas.text((left + right) // 2, (top + bottom) // 2, 'no data',
                    scale=2, align='center')
        return
    xlow, xhigh = _decades(xs)
    ylow, yhigh = _decades(ys)

    def px(x):
        return round(left + (math.log10(x) - xlow) / (xhigh - xlow) * (right - left))

    def py(y):
        return round(bottom - (math.log10(y) - ylow) / (yhigh - ylow) * (bottom - top))

    grid, ink = (225, 225, 225), (0, 0, 0)
    for e in range(xlow, xhigh + 1):
        canvas.line(px(10 ** e), top, px(10 ** e), bottom, grid)
        _power_label(canvas, px(10 ** e), bottom + 8, e, 'center', 2)
    for e in range(ylow, yhigh + 1):
        canvas.line(left, py(10 ** e), right, py(10 ** e), grid)
        _power_label(canvas, left - 8, py(10 ** e) - 7, e, 'right', 2)
    canvas.line(left, top, left, bottom, ink)
    canvas.line(left, bottom, right, bottom, ink)
    canvas.line(right, top, right, bottom, ink)
    canvas.line(left, top, right, top, ink)
    canvas.text((left + right) // 2, bottom + 36, xlabel, scale=2, align='center')
    canvas.vertical_text(x0 + 4, (top + bottom) // 2, ylabel, scale=2)

    for s in series:
        points = sorted(p for p in s['points'] if p[1] > 0)
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            canvas.line(px(ax), py(ay), px(bx), py(by), s['color'], width=3,
                        dash=s.get('dash'))
        for x, y in points:
            canvas.box(px(x) - 4, py(y) - 4, px(x) + 4, py(y) + 4, s['color'])

    # Legend under the axis label, in two columns.
    column = (right - left) // 2
    for i, s in enumerate(series):
        lx = left + (i % 2) * column
        y = bottom + 66 + 22 * (i // 2)
        canvas.line(lx, y, lx + 30, y, s['color'], width=3, dash=s.get('dash'))
        canvas.text(lx + 38, y - 7, s['label'], scale=2)


def plot(path, panels, columns=2, panel_size=(800, 600), title=None):
    """Writes a grid of panels; each panel is (title, xlabel, ylabel, series)."""
    rows = (len(panels) + columns - 1) // columns
    header = 50 if title else 0
    canvas = Canvas(columns * panel_size[0], rows * panel_size[1] + header)
    if title:
        canvas.text(canvas.width // 2, 14, title, scale=3, align='center')
    for i, (ptitle, xlabel, ylabel, series) in enumerate(panels):
        col, row = i % columns, i // columns
        box = (col * panel_size[0], header + row * panel_size[1],
               (col + 1) * panel_size[0] - 1, header + (row + 1) * panel_size[1] - 1)
        draw_panel(canvas, box, ptitle, xlabel, ylabel, series)
    canvas.save(path)
