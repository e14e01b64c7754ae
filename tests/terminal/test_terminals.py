"""Every terminal on its own terms: what is sent comes from the TERM's terminfo entry (the
expectations are asked of `tput` for the same TERM), terminals without colours end with error 5,
Alt keys of xterm, the locale's character set, NO_COLOR, --help and --version."""

import os
import re
import shutil
import subprocess
import time

import pytest

from conftest import binary_path, make_environment, tput, with_host_locales, without_eight_bit_sets

LENGTH = "Fuselage Length (ft) = "
INLET = "Position of Inlet (ft) = "
SPEED = "Aircraft Speed (kts) = "
AGAIN = "Calculate Another (Y or N)? "
RESULT = "Turbulent Boundary Layer Thickness = 1.769669 in."
INS = b"\x1b[2~"
UP = b"\x1b[A"
ROWS = 25
ALT_KEYS_ON = b"\x1b[?1036s\x1b[?1036h"
ALT_KEYS_BACK = b"\x1b[?1036r"
CURSOR_GREY = "rgb:aa/aa/aa"
UNKNOWN = "aerocalc-no-such-terminal"

# The documented set for a TERM that the terminfo database does not know: the xterm family's.
XTERM_FAMILY = {
    "setaf7": b"\x1b[37m", "setab4": b"\x1b[44m", "sgr0": b"\x1b[0m",
    "civis": b"\x1b[?25l", "cnorm": b"\x1b[?25h", "Ss2": b"\x1b[2 q", "Ss4": b"\x1b[4 q",
    "Se": b"\x1b[0 q", "cvvis": b"", "csr": b"\x1b[1;24r", "bel": b"\a", "Cs": b"", "Cr": b"",
    "smm": b"", "smkx": b"\x1b[?1h\x1b=", "rmkx": b"\x1b[?1l\x1b>",
}


def entry_capabilities(term):
    """The capabilities of TERM as tput gives them; None where the terminal has no colours (and
    so no palette)."""
    if not term:
        return None
    if subprocess.run(["infocmp", term], capture_output=True).returncode != 0:
        return XTERM_FAMILY
    caps = {"setaf7": tput(term, "setaf", "7"), "setab4": tput(term, "setab", "4")}
    colours = int(tput(term, "colors").strip() or b"-1")
    if colours < 8 or not caps["setaf7"] or not caps["setab4"]:
        return None
    for name in ("sgr0", "civis", "cnorm", "Se", "cvvis", "bel", "Cr", "smm", "smkx", "rmkx"):
        caps[name] = tput(term, name)
    caps["Ss2"] = tput(term, "Ss", "2")
    caps["Ss4"] = tput(term, "Ss", "4")
    caps["csr"] = tput(term, "csr", "0", str(ROWS - 2))
    caps["Cs"] = tput(term, "Cs", CURSOR_GREY)
    return caps


def wait_prompt(t, prompt):
    def waiting():
        row, col = t.cursor()
        return t.cursor_visible() and col == len(prompt) + 1 and t.row(row)[:col - 1] == prompt
    t.wait_until(waiting, f"waiting at {prompt!r}")


def sent_by(t, keys, quiet=0.3):
    """The bytes the program sends after the keys, until it is quiet."""
    t.settle(quiet=quiet)
    before = len(t.raw)
    t.send(keys)
    t.settle(quiet=quiet)
    return bytes(t.raw[before:])


def run_pass(t, reply="n"):
    for prompt, value in ((LENGTH, "100"), (INLET, "20"), (SPEED, "300")):
        wait_prompt(t, prompt)
        t.send(value + "\r")
    wait_prompt(t, AGAIN)
    t.send(reply + "\r")


TABLE = ["xterm", "xterm-256color", "linux", "screen", "screen-256color", "tmux-256color", "vt100",
         "vt220", "xterm-mono", "ansi", "rxvt", "rxvt-unicode-256color", "st-256color", UNKNOWN, "dumb", None]


@pytest.mark.parametrize("term", TABLE, ids=[str(t) for t in TABLE])
def test_each_terminal_gets_what_its_entry_says(aerocalc, term):
    if shutil.which("tput") is None or shutil.which("infocmp") is None:
        pytest.skip("tput and infocmp are not installed")
    caps = entry_capabilities(term)
    t = aerocalc(rows=ROWS, cols=80, term=term)

    if caps is None:
        # No palette: error 5 at 003E before anything is asked, in plain bytes.
        t.wait_for("Hit any key to return to system")
        report = [line.rstrip() for line in t.rows_text() if "Illegal" in line]
        assert len(report) == 1 and report[0].endswith(":003E"), t.dump()
        t.send("x")
        assert t.wait_exit() == 0
        assert b"\x1b" not in t.raw
        return

    wait_prompt(t, LENGTH)
    t.settle()
    start = bytes(t.raw)
    insert = sent_by(t, INS)
    bell = sent_by(t, UP)
    t.send("100\r20\r300\rn\r")
    assert t.wait_exit() == 0
    raw = bytes(t.raw)

    # The start: the entry's colours, the text window as the scrolling region, the cursor hidden
    # while the screen is painted, the keypad in keypad-transmit mode.
    for name in ("sgr0", "setaf7", "setab4", "civis", "csr", "smkx"):
        assert caps[name] in start, (name, caps[name], start[:200])
    assert (ALT_KEYS_ON in start) == (caps["smm"] == b"\x1b[?1034h")
    if caps["Cs"] and caps["Cr"]:
        assert caps["Cs"] in start
    else:
        assert b"\x1b]12;" not in raw

    # A shape change: the shape sequence, else cvvis, else nothing at all.
    if caps["Ss2"]:
        assert insert.endswith(caps["Ss2"]), insert
        assert caps["Ss4"] in start
    elif caps["cvvis"] and caps["cnorm"]:
        assert insert.endswith(caps["cvvis"]), insert
        assert caps["cnorm"] in start
    else:
        assert insert == b"", insert
    if not caps["Ss2"]:
        assert b" q" not in raw

    # The bell is the entry's bell and nothing else.
    assert bell == caps["bel"], bell

    # The end: the terminal's own colours after the last colour, its own shape, the cursor
    # shown, the settings of the run put back.
    assert raw.rfind(caps["sgr0"]) > raw.rfind(caps["setab4"])
    shape_back = caps["Se"] if caps["Ss2"] else b""
    cursor_back = caps["Cr"] if caps["Cs"] and caps["Cr"] else b""
    alt_back = ALT_KEYS_BACK if caps["smm"] == b"\x1b[?1034h" else b""
    assert raw.endswith(shape_back + caps["cnorm"] + cursor_back + caps["rmkx"] + alt_back), raw[-80:]
    if not caps["civis"]:
        assert b"\x1b[?25l" not in raw
    if not caps["csr"]:
        assert re.search(rb"\x1b\[[0-9;]*r", raw) is None
    if not alt_back:
        assert b"1036" not in raw
    # And the screen is right on every one of them.
    rows = [line.rstrip() for line in t.rows_text()]
    assert rows[:7] == [LENGTH + "100", INLET + "20", SPEED + "300", "", RESULT, "", AGAIN + "n"], t.dump()


# The keys of each entry: what the line editor does with each key the entry names, as the bytes
# of the key from the entry itself (tput). The line holds "abc" (or "ab cd" for the word keys) and
# the cursor is moved first with the control keys; "Z" typed after the key shows where the cursor
# went and whether insert mode is on. Beep leaves insert mode on and sounds the bell; Nothing
# (the function keys, for one) turns insert mode off and sounds nothing.
HOME, LEFT, INSERT, ERASE = "\x0b", "\x1d", "\x12", "\x15"  # Ctrl-K, Ctrl-], Ctrl-R, Ctrl-U
ACTIONS = {
    # action: (typed before the key, the line after "Z", bells)
    "home": ("abc", "Zbc", 0),
    "end": ("abc" + HOME, "abcZ", 0),
    "left": ("abc", "abZ", 0),
    "right": ("abc" + HOME, "aZc", 0),
    "insert": ("abc" + HOME, "Zabc", 0),
    "delete": ("abc" + HOME, "Zc", 0),
    "word left": ("ab cd", "ab Zd", 0),
    "word right": ("ab cd" + HOME, "ab Zd", 0),
    "erase to end": ("abc" + LEFT + LEFT, "aZ", 0),
    "beep": ("abc" + HOME + INSERT, "Zabc", 1),
    "nothing": ("abc" + HOME + INSERT, "Zbc", 0),
}
# The capabilities of the keys, and what each key does: the plain keys, the ones with Shift (the
# same as plain), Ctrl (5) and Alt (3).
KEY_CAPABILITIES = {
    "khome": "home", "kend": "end", "kcub1": "left", "kcuf1": "right", "kich1": "insert", "kdch1": "delete",
    "kcuu1": "beep", "kcud1": "beep", "kpp": "beep", "knp": "beep", "kcbt": "beep",
    "kHOM": "home", "kEND": "end", "kLFT": "left", "kRIT": "right", "kIC": "insert", "kDC": "delete",
    "kUP": "beep", "kDN": "beep", "kPRV": "beep", "kNXT": "beep",
    "kLFT5": "word left", "kRIT5": "word right", "kEND5": "erase to end", "kHOM5": "beep", "kPRV5": "beep",
    "kNXT5": "beep", "kUP5": "nothing", "kDN5": "nothing", "kIC5": "nothing", "kDC5": "nothing",
    "kHOM3": "nothing", "kEND3": "nothing", "kLFT3": "nothing", "kRIT3": "nothing", "kUP3": "nothing",
    "kDN3": "nothing", "kPRV3": "nothing", "kNXT3": "nothing", "kIC3": "nothing", "kDC3": "nothing",
    **{f"kf{n}": "nothing" for n in range(1, 13)},
    **{f"kf{n}": "beep" for n in range(13, 37)},  # Shift-F1 to Shift-F12, Ctrl-F1 to Ctrl-F12
    **{f"kf{n}": "beep" for n in range(49, 61)},  # Alt-F1 to Alt-F12
}
KEY_TERMS = ["st-256color", "rxvt-unicode-256color", "linux", "screen-256color", "tmux-256color", "xterm-256color"]
OSC = re.compile(rb"\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)")


def need_entry(term):
    if shutil.which("tput") is None or subprocess.run(["infocmp", term], capture_output=True).returncode != 0:
        if os.environ.get("CI") == "true":
            pytest.fail(f"no terminfo entry for {term} in CI (tools/install-deps.sh installs ncurses-term)")
        pytest.skip(f"no terminfo entry for {term}")


@pytest.mark.parametrize("term", KEY_TERMS)
def test_every_key_the_entry_names_acts_as_its_key(aerocalc, term):
    need_entry(term)
    check_entry_keys(aerocalc, term)


def test_keys_that_only_the_entry_names_act_as_their_keys(aerocalc, tmp_path):
    # st's own entry names the keys it sends outside keypad-transmit mode: Ins as CSI 4 h, Del as
    # CSI P (which the built-in rules read as F1). Such an entry, made from st-256color.
    need_entry("st-256color")
    source = subprocess.run(["infocmp", "-x", "st-256color"], capture_output=True, text=True, check=True).stdout
    source = re.sub(r"^st-256color\|[^,\n]*,", "aerocalc-st-own|st naming its local keys,", source, flags=re.M)
    source = re.sub(r"\bkich1=[^,]*,", r"kich1=\\E[4h,", source)
    source = re.sub(r"\bkdch1=[^,]*,", r"kdch1=\\E[P,", source)
    (tmp_path / "st-own.src").write_text(source)
    terminfo = tmp_path / "terminfo"
    subprocess.run(["tic", "-x", "-o", str(terminfo), str(tmp_path / "st-own.src")], check=True, capture_output=True)
    env = {"TERMINFO": str(terminfo)}
    assert entry_string("aerocalc-st-own", "kich1", env) == b"\x1b[4h"
    check_entry_keys(aerocalc, "aerocalc-st-own", env)


def entry_string(term, name, env=None):
    """What tput sends for a capability of TERM (b"" when the entry has none), with the database
    of env's TERMINFO when given."""
    done = subprocess.run(["tput", "-T", term, name], capture_output=True, env=make_environment(extra=env))
    return done.stdout if done.returncode == 0 else b""


def check_entry_keys(aerocalc, term, env=None):
    keys = {name: entry_string(term, name, env) for name in KEY_CAPABILITIES}
    keys = {name: value for name, value in keys.items() if value.startswith(b"\x1b")}
    assert {"kich1", "kdch1", "khome", "kend", "kcub1", "kcuf1", "kf1"} <= keys.keys(), keys
    bell = entry_string(term, "bel", env)
    smkx, rmkx = entry_string(term, "smkx", env), entry_string(term, "rmkx", env)
    t = aerocalc(rows=ROWS, cols=80, term=term, env=env)
    t.child.delaybeforesend = None  # each key is waited for anyway
    wait_prompt(t, LENGTH)
    # Keypad-transmit mode while the program holds the terminal, where the entry has it.
    if smkx:
        assert smkx in bytes(t.raw), bytes(t.raw)[:300]
    else:
        assert b"\x1b=" not in t.raw and b"\x1b[?1h" not in t.raw

    wrong = []
    for name, key in keys.items():
        before, line, bells = ACTIONS[KEY_CAPABILITIES[name]]
        mark = len(t.raw)
        t.send(before.encode() + key + b"Z")
        deadline = time.monotonic() + 2
        while t.row(1).rstrip() != LENGTH + line and time.monotonic() < deadline:
            t.pump(0.05)
        shown = t.row(1).rstrip()[len(LENGTH):]
        t.send(ERASE)
        wait_prompt(t, LENGTH)
        sounded = OSC.sub(b"", bytes(t.raw[mark:])).count(bell)
        if shown != line or sounded != bells:
            wrong.append(f"{name} {key!r}: {shown!r} with {sounded} bells, not {line!r} with {bells}")
    assert not wrong, "\n".join(wrong)

    t.send("\x03")  # Ctrl-C: *Break*, then any key ends the run
    t.wait_for("Hit any key to return to system")
    t.settle()  # a key typed before the end prompt empties the keyboard is emptied with the rest
    t.send("x")
    assert t.wait_exit() == 0
    if rmkx:
        assert bytes(t.raw).rfind(rmkx) > bytes(t.raw).rfind(smkx), bytes(t.raw)[-200:]


@pytest.mark.parametrize("term", ["xterm", "screen"])
def test_a_whole_dialogue_in_the_xterm_and_the_screen_class(aerocalc, term):
    # Small enough that the passes scroll the window (the screen class has no bce).
    t = aerocalc(rows=10, cols=80, term=term)
    run_pass(t, "y")
    run_pass(t, "n")
    wait_blue = [(r, c) for r, c, ch in t.cells() if (ch.fg, ch.bg) != ("white", "blue")]
    assert t.wait_exit() == 0
    rows = [line.rstrip() for line in t.rows_text()]
    assert rows[:9] == ["", LENGTH + "100", INLET + "20", SPEED + "300", "", RESULT, "", AGAIN + "n",
                        ""], t.dump()
    assert not wait_blue
    assert all((ch.fg, ch.bg) == ("default", "default") for _, _, ch in t.cells()), t.dump()
    assert t.cursor_visible()


def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket, *args], capture_output=True, text=True, timeout=20)


@pytest.mark.parametrize("term", ["xterm", "screen"])
def test_a_whole_dialogue_in_tmux(term):
    if shutil.which("tmux") is None:
        pytest.skip("tmux is not installed")
    socket = f"aerocalc-terms-{term}-{os.getpid()}"
    try:
        # The shell keeps the pane after the program, its status in a file.
        status = f"{os.environ.get('TMPDIR', '/tmp')}/{socket}.status"
        started = tmux(socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-s", "calc",
                       "env", f"TERM={term}", "LANG=C.UTF-8", "sh", "-c",
                       '"$0"; echo "$?" > "$1"; exec sleep 60', binary_path(), status)
        assert started.returncode == 0, started.stderr

        def shown():
            return tmux(socket, "capture-pane", "-p", "-t", "calc").stdout

        def wait_for(text):
            deadline = time.monotonic() + 15
            while text not in shown():
                assert time.monotonic() < deadline, f"{text!r} not shown in tmux:\n{shown()}"
                time.sleep(0.1)

        def pane(fmt):
            return tmux(socket, "display-message", "-p", "-t", "calc", fmt).stdout.strip()

        for prompt, value in ((LENGTH, "100"), (INLET, "20"), (SPEED, "300")):
            wait_for(prompt.rstrip())
            tmux(socket, "send-keys", "-t", "calc", value, "Enter")
        wait_for(AGAIN.rstrip())
        time.sleep(0.3)
        assert pane("#{cursor_flag} #{cursor_y} #{cursor_x}") == f"1 6 {len(AGAIN)}"
        coloured = tmux(socket, "capture-pane", "-p", "-e", "-S", "4", "-E", "4", "-t", "calc").stdout
        assert re.search(r"\x1b\[(?:[0-9;]*;)?44(?:;[0-9;]*)?m", coloured), repr(coloured)
        tmux(socket, "send-keys", "-t", "calc", "n", "Enter")
        deadline = time.monotonic() + 15
        while not os.path.exists(status) or not open(status).read().strip():
            assert time.monotonic() < deadline, "the program did not end under tmux"
            time.sleep(0.1)
        assert open(status).read().strip() == "0"
        os.remove(status)
        # The text stays, in the terminal's own colours, the cursor shown below it.
        text = [line.rstrip() for line in shown().splitlines()]
        assert text[4] == RESULT and text[6] == AGAIN + "n", text
        after = tmux(socket, "capture-pane", "-p", "-e", "-t", "calc").stdout
        assert "44m" not in after and "44;" not in after, repr(after[:300])
        assert pane("#{cursor_flag} #{cursor_y} #{cursor_x}") == "1 7 0"
    finally:
        tmux(socket, "kill-server")


@with_host_locales
def test_alt_keys_of_a_default_xterm_beep(aerocalc):
    t = aerocalc(term="xterm")
    wait_prompt(t, LENGTH)
    t.settle()
    # The request comes before the first prompt is shown, the terminal's own setting saved first
    # (after only the question for the cursor, which stands in the top left corner: no row to move
    # into the history).
    assert bytes(t.raw).removeprefix(b"\x1b[6n").startswith(ALT_KEYS_ON), bytes(t.raw[:40])
    assert (1036 << 5) in t.screen.mode  # pyte keeps private modes shifted
    # With the mode, xterm sends Alt-a as Esc a and Alt-1 as Esc 1: both beep, nothing inserted.
    for alt in (b"\x1ba", b"\x1b1"):
        assert sent_by(t, alt) == b"\a"
    assert t.row(1).rstrip() == LENGTH.rstrip()
    # Without the mode a default xterm would send a with an acute accent: a character of the line.
    assert sent_by(t, "\u00e1".encode()) == "\u00e1".encode()
    t.send("\x7f100\r20\r300\rn\r")
    assert t.wait_exit() == 0
    assert bytes(t.raw).endswith(ALT_KEYS_BACK)


# The typed characters and what the line holds of them (PC codes): e acute, one half, pound,
# u umlaut, then the box characters (single horizontal, vertical, crossing).
TYPED_TEXT = "\u00e9\u00bd\u00a3\u00fc\u2500\u2502\u253c"


@pytest.mark.parametrize("lang, typed, echoed, held, bells", [
    ("C.UTF-8", TYPED_TEXT.encode(), TYPED_TEXT.encode(), b"\x82\xab\x9c\x81\xc4\xb3\xc5", 0),
    # Latin-1 has the four letters, not the box characters: the UTF-8 bytes of one are read as
    # Latin-1, a circumflex, then two C1 controls that beep.
    pytest.param("en_US.ISO-8859-1", b"\xe9\xbd\xa3\xfc" + "\u2500".encode(), b"\xe9\xbd\xa3\xfc\xe2",
                 b"\x82\xab\x9c\x81\x83", 2, marks=without_eight_bit_sets),
    # ASCII: every byte outside it beeps.
    ("C", TYPED_TEXT.encode(), b"", b"", len(TYPED_TEXT.encode())),
])
@with_host_locales
def test_typed_characters_in_the_locales_character_set(aerocalc, tmp_path, lang, typed, echoed, held, bells):
    installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower()
    if lang.lower().replace("-", "") not in installed.replace("-", ""):
        pytest.skip(f"the locale {lang} is not installed (tools/install-deps.sh makes it)")
    # Standard output redirected: it takes the bells as they sound and the line as the program
    # holds it at Enter; the terminal shows the echo.
    out = tmp_path / "out"
    t = aerocalc(lang=lang, stdout_path=out)
    t.wait_until(lambda: t.cursor_visible() and t.colours(1, 1) == ("white", "blue"), "the blue screen")
    assert sent_by(t, typed) == echoed
    t.send("\r")
    t.settle()
    t.send("\x03")  # a break ends the run at the next prompt
    assert t.wait_exit() == 0
    assert out.read_bytes().split(b"\r\n")[0] == LENGTH.encode() + b"\a" * bells + held


def test_control_glyphs_and_box_stand_ins_in_the_c_locale(aerocalc):
    t = aerocalc(lang="C")
    wait_prompt(t, LENGTH)
    # Ctrl-A and Ctrl-P are characters of the line (a face and a right triangle): no ASCII has
    # the face, the triangle stands as ">".
    assert sent_by(t, b"\x01") == b"?"
    assert sent_by(t, b"\x10") == b">"


@pytest.mark.parametrize("value, coloured", [("1", False), ("", True)])
def test_no_color(aerocalc, value, coloured):
    t = aerocalc(term="xterm", env={"NO_COLOR": value})
    run_pass(t)
    assert t.wait_exit() == 0
    raw = bytes(t.raw)
    rows = [line.rstrip() for line in t.rows_text()]
    assert rows[4] == RESULT
    selected = re.findall(rb"\x1b\[(?:3|4|9|10)[0-7]m", raw)
    if coloured:
        assert b"\x1b[44m" in selected and b"\x1b]12;" in raw
    else:
        # Not a colour anywhere, the cursor's own colour kept; the dialogue as always.
        assert selected == [] and b"\x1b]12;" not in raw, raw[:200]
        assert all(ch.bg == "default" for _, _, ch in t.cells())


def test_no_color_keeps_the_palette_rule(aerocalc):
    # A terminal without colours still has no palette: error 5 as without NO_COLOR.
    t = aerocalc(term="vt100", env={"NO_COLOR": "1"})
    t.wait_for("Illegal function call")
    t.send("x")
    assert t.wait_exit() == 0


def project_version():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "CMakeLists.txt")) as f:
        match = re.search(r"project\(\s*aerocalc\s+VERSION\s+([0-9.]+)", f.read())
    assert match, "no project version in CMakeLists.txt"
    return match.group(1)


@pytest.mark.parametrize("args", [["--help"], ["-h"], ["--version"], ["x", "--version"]])
def test_help_and_version_write_to_standard_output_only(aerocalc, args):
    r = subprocess.run([binary_path(), *args], capture_output=True, stdin=subprocess.DEVNULL,
                       env=make_environment(), timeout=10, start_new_session=True)
    assert r.returncode == 0 and r.stderr == b""
    if "--version" in args:
        assert r.stdout == f"aerocalc {project_version()}\n".encode()
    else:
        text = r.stdout.decode()
        assert text.startswith("Usage: aerocalc")
        for mentioned in ("< ", "NO87=", "NO_COLOR", "man aerocalc", "--version"):
            assert mentioned in text
    # At a terminal: the same text and nothing else, no screen taken.
    shell = 'stty -g > "$RECORD"; "$AEROCALC_UNDER_TEST" "$@"; stty -g >> "$RECORD"'
    t = aerocalc(shell=shell.replace('"$@"', " ".join(args)), env={"RECORD": "/dev/null"})
    assert t.wait_exit() == 0
    assert bytes(t.raw).replace(b"\r\n", b"\n") == r.stdout


@pytest.mark.parametrize("args", [["--help"], ["--version"]])
def test_help_and_version_that_cannot_be_written_say_so_and_exit_1(args):
    with open("/dev/full", "wb") as full:
        r = subprocess.run([binary_path(), *args], stdout=full, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, env=make_environment(), timeout=10,
                           start_new_session=True)
    assert r.returncode == 1
    assert re.fullmatch(rb"aerocalc: cannot write to standard output: [^\n]+\n", r.stderr), r.stderr


@pytest.mark.parametrize("env", [{"TERM": "xterm"}, {"TERM": "vt100"}, {"TERM": None}, {"TERM": UNKNOWN},
                                 {"NO_COLOR": "1"}, {"LANG": "C"}, {"LANG": "en_US.ISO-8859-1"}])
def test_batch_output_does_not_depend_on_the_terminal_or_locale(tmp_path, env):
    passes = tmp_path / "in"
    passes.write_bytes(b"100\r\n20\r\n300\r\ny\r\n12.5\r\n3\r\n250\r\nn\r\n")

    def batch(extra):
        with open(passes, "rb") as fin:
            return subprocess.run([binary_path()], stdin=fin, capture_output=True, timeout=10,
                                  env=make_environment(extra=extra), start_new_session=True).stdout

    plain = batch({})
    assert RESULT.encode() in plain
    assert batch(env) == plain


def test_a_resize_during_a_paste_in_tmux_loses_no_row_and_leaves_a_fitting_scroll_region(tmp_path):
    # 2,000 passes pasted at once, the window made larger just after the paste starts: every pass
    # reaches the pane's history, in order, and the shell's output after the program scrolls the
    # whole (new) window.
    if shutil.which("tmux") is None:
        pytest.skip("tmux is not installed")
    passes = 2000
    socket = f"aerocalc-paste-{os.getpid()}"
    status = tmp_path / "status"
    paste = tmp_path / "paste"
    paste.write_bytes(b"y\r".join(b"%d\r20\r300\r" % (1000 + i) for i in range(passes)) + b"n\r")
    config = tmp_path / "tmux.conf"
    config.write_text("set-option -g history-limit 50000\n")  # room for every row, from the first pane
    try:
        started = tmux(socket, "-f", str(config), "new-session", "-d", "-x", "80", "-y", "25", "-s", "calc",
                       "env", "TERM=screen", "LANG=C.UTF-8", "sh", "-c",
                       '"$0"; echo "$?" > "$1"; seq 1 100; exec sleep 60', binary_path(), str(status))
        assert started.returncode == 0, started.stderr
        deadline = time.monotonic() + 15
        while LENGTH.rstrip() not in tmux(socket, "capture-pane", "-p", "-t", "calc").stdout:
            assert time.monotonic() < deadline, "no first prompt in tmux"
            time.sleep(0.1)
        tmux(socket, "load-buffer", str(paste))
        tmux(socket, "paste-buffer", "-t", "calc")
        time.sleep(0.05)
        tmux(socket, "resize-window", "-t", "calc", "-x", "100", "-y", "40")
        deadline = time.monotonic() + 120
        while not status.exists() or not status.read_text().strip():
            assert time.monotonic() < deadline, "the program did not end under tmux"
            time.sleep(0.2)
        assert status.read_text().strip() == "0"
        time.sleep(0.5)
        history = tmux(socket, "capture-pane", "-p", "-S", "-", "-t", "calc").stdout.splitlines()
        lengths = [int(m.group(1)) for line in history if (m := re.match(re.escape(LENGTH) + r"(\d+)", line))]
        # The bytes on their way to tmux when it changed size are read by it at the new size: they
        # still put every pass in its place, once and in order.
        assert lengths == list(range(1000, 1000 + passes)), (
            len(lengths), sorted(set(range(1000, 1000 + passes)) - set(lengths))[:10])
        results = sum(line.startswith("Turbulent Boundary Layer Thickness =") for line in history)
        assert results == passes, results
        # The shell's numbers scroll the whole window of 40 rows: 62 to 100, then the empty row of
        # the cursor (with the region of the old 25 rows, rows 26 to 40 would keep older text).
        shown = tmux(socket, "capture-pane", "-p", "-t", "calc").stdout.split("\n")
        assert [line.strip() for line in shown[:40]] == [str(n) for n in range(62, 101)] + [""], shown
    finally:
        tmux(socket, "kill-server")
