"""Watches an X screen for a program's first painted content: the screen is read every ~10 ms (XGetImage
through libX11) and every picture that differs from the one before is kept with the time its reading
began. A picture shows content when it holds more distinct colours than flat fills do (an X window
mapped but not yet painted, or painted with its background only, has one or two; text and images
bring dozens)."""
import ctypes
import time

CONTENT_COLOURS = 12  # distinct colours of a painted window: anti-aliased text alone brings more


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise AssertionError(f"cannot open display {display}")
        self.root = self.x.XDefaultRootWindow(self.display)
        self.width = self.x.XDisplayWidth(self.display, 0)
        self.height = self.x.XDisplayHeight(self.display, 0)

    def read(self):
        """The whole screen as bytes (32 bits a pixel)."""
        image = self.x.XGetImage(self.display, self.root, 0, 0, self.width, self.height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise AssertionError("XGetImage failed")
        try:
            size = image.contents.bytes_per_line * image.contents.height
            return ctypes.string_at(image.contents.data, size)
        finally:
            self.x.XFree(image.contents.data)
            self.x.XFree(image)

    def close(self):
        self.x.XCloseDisplay(self.display)


def colours(picture, step=1):
    return len(set(memoryview(picture).cast("I")[::step]))


def has_content(picture):
    return colours(picture) >= CONTENT_COLOURS


def watch(screen, before, began, done, timeout=120, interval=0.010):
    """Reads the screen until `done()` holds or a sampled picture shows content, then a further 0.3 s;
    answers (first change, first content) in ms after `began` (a time.monotonic() value), None for what
    was not seen. `before` is the screen read before the program started."""
    kept = []
    previous = before
    deadline = time.monotonic() + timeout
    stop_at = None
    while time.monotonic() < deadline and (stop_at is None or time.monotonic() < stop_at):
        at = time.monotonic()
        picture = screen.read()
        if picture != previous:
            kept.append((at, picture))
            previous = picture
            # A sparse sample is quick and never claims content that is not there; the full count
            # below decides which picture was the first.
            if stop_at is None and colours(picture, 7) >= CONTENT_COLOURS:
                stop_at = time.monotonic() + 0.3
        if stop_at is None and done():
            break
        rest = interval - (time.monotonic() - at)
        if rest > 0:
            time.sleep(rest)
    changed = (kept[0][0] - began) * 1000 if kept else None
    content = next(((at - began) * 1000 for at, picture in kept if has_content(picture)), None)
    return changed, content
