#!/usr/bin/env python3
"""Makes the stand-in sound set the table client plays, into the shared sound folder (the
runtime folder's ../common/): the music and the fixed effects from sox's synthesiser, the
players' voices from espeak-ng's Mandarin voice, named as the client builds the names.

Every file is made the same way on every run: sox runs with -R (repeatable) and -D (no dither);
espeak-ng's only randomness, the C library's rand() behind the breath noise of the female
voices, is seeded afresh before every file (see speak()); and each process speaks its voices in
a fixed order. Voices are 22,050 Hz mono 16-bit; the music is stereo.

  generate.py --dialect-ini runtime/dialect.ini --chat-ini runtime/chat.ini --out build/common
"""
import argparse
import array
import ctypes
import os
import shutil
import subprocess
import sys
import traceback
import wave

RATE = "22050"
# espeak-ng's library interface: synchronous synthesis, UTF-8 text, rate and pitch parameters.
AUDIO_OUTPUT_SYNCHRONOUS = 2
ESPEAK_CHARS_UTF8 = 1
ESPEAK_RATE = 1
ESPEAK_PITCH = 3
SOX = ["sox", "-R", "-D", "-V1"]
MONO = ["-r", RATE, "-c", "1", "-b", "16", "-e", "signed-integer"]
STEREO = ["-r", RATE, "-c", "2", "-b", "16", "-e", "signed-integer"]

# name: (folder, channels, synth effect chain)
FIXED = {
    "majiang.wav": ("music", STEREO,
                    "synth 4 sine 262 sine 330 tremolo 2 60 fade 0.05 4 0.05 gain -9"),
    "tishi.wav": ("music", MONO, "synth 0.15 square 880 gain -14"),
    "sys010.wav": ("pk", MONO, "synth 0.12 brownnoise fade 0 0.12 0.1 gain -6"),
    "sys020.wav": ("pk", MONO, "synth 0.05 sine 1200 fade 0 0.05 0.04 gain -6"),
    "sys030.wav": ("pk", MONO, "synth 0.05 sine 800 fade 0 0.05 0.04 gain -6"),
    "sys070.wav": ("pk", MONO, "synth 0.08 square 600 fade 0 0.08 0.06 gain -14"),
    "sys080.wav": ("pk", MONO, "synth 0.2 sine 400:300 fade 0 0.2 0.1 gain -6"),
    "sys110.wav": ("pk", MONO, "synth 0.15 sine 1000:1500 gain -6"),
    "shunzi.wav": ("npmk", MONO, "synth 0.4 sine 400:1200 fade 0 0.4 0.1 gain -6"),
    "liandui.wav": ("npmk", MONO, "synth 0.4 sine 600:900 fade 0 0.4 0.1 gain -6"),
    "sandai.wav": ("npmk", MONO, "synth 0.4 triangle 500 fade 0 0.4 0.1 gain -6"),
    "feiji.wav": ("npmk", MONO, "synth 0.6 sine 300:1500 fade 0 0.6 0.2 gain -6"),
    "sidai.wav": ("npmk", MONO, "synth 0.4 square 350 fade 0 0.4 0.1 gain -14"),
    "zhadan.wav": ("npmk", MONO, "synth 0.6 brownnoise fade 0 0.6 0.5 gain -3"),
    "huojian.wav": ("npmk", MONO, "synth 0.7 sine 200:2000 fade 0 0.7 0.2 gain -6"),
    "baojing.wav": ("npmk", MONO, "synth 0.1 square 1000 gain -14 pad 0 0.1 repeat 2"),
    "dizhuwin1.wav": ("npmk", MONO, "synth 0.5 sine 523:1046 fade 0 0.5 0.1 gain -6"),
    "dizhuwin2.wav": ("npmk", MONO, "synth 0.5 sine 659:1318 fade 0 0.5 0.1 gain -6"),
    "dizhufail1.wav": ("npmk", MONO, "synth 0.5 sine 523:262 fade 0 0.5 0.1 gain -6"),
    "dizhufail2.wav": ("npmk", MONO, "synth 0.5 sine 392:196 fade 0 0.5 0.1 gain -6"),
    "wdizhuwin1.wav": ("npmk", MONO, "synth 0.5 triangle 784:1568 fade 0 0.5 0.1 gain -6"),
    "wdizhuwin2.wav": ("npmk", MONO, "synth 0.5 triangle 880:1760 fade 0 0.5 0.1 gain -6"),
    "wdizhufail1.wav": ("npmk", MONO, "synth 0.5 triangle 784:392 fade 0 0.5 0.1 gain -6"),
    "wdizhufail2.wav": ("npmk", MONO, "synth 0.5 triangle 587:294 fade 0 0.5 0.1 gain -6"),
}

# The three voice sets differ by pitch and speed; the sex byte picks a variant (0 female).
VOICE_SETS = {"1": ("35", "150"), "2": ("50", "165"), "3": ("65", "180")}
VARIANTS = {"0": "f2", "1": "m3"}

# What each voice category says, by alternative 01 and 02.
PLAY_VOICES = {
    "03": ("不叫", "我不要"),
    "04": ("我当地主", "地主是我的"),
    "05": ("炸弹", "炸死你"),
    "06": ("我只剩两张牌了", "小心，我快出完了"),
}
SPRING_TEXT = "春天来了"

# Two dialect folders, each voicing only the first phrases of each list, so that the others
# fall back to the standard voices.
DIALECT_FOLDERS = {"0021": ("yue", 3), "0022": ("cmn", 2)}


def read_ini(path):
    """{section: {key: value}} of a GBK INI file, names in lower case (the client matches
    them without regard to case); the first of a repeated key wins, as the client reads it."""
    ini, section = {}, None
    with open(path, encoding="gbk") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and "]" in line:
                section = ini.setdefault(line[1:line.index("]")].strip().lower(), {})
            elif section is not None and "=" in line:
                key, value = line.split("=", 1)
                section.setdefault(key.strip().lower(), value.strip())
    return ini


def get(ini, section, key):
    return ini.get(section, {}).get(key, "")


def count(ini, section):
    try:
        return max(0, int(get(ini, section, "num")))
    except ValueError:
        return 0


def dialect_codes(ini):
    """The dialect codes as the players' records carry them: 0 is the standard "0010"."""
    codes = []
    for i in range(1, count(ini, "dialect2") + 1):
        try:
            n = int(get(ini, "dialect2", str(i)))
        except ValueError:
            continue
        if n == 0:
            codes.append("0010")
        elif 1 <= n <= 999:
            codes.append("%04d" % n)
    return sorted(set(codes))


def phrases(ini):
    """(list text "01"/"02", number text, phrase) for every phrase of the two lists."""
    out = []
    for lst, section in (("01", "phrase1"), ("02", "phrase2")):
        for i in range(1, min(count(ini, section), 255) + 1):
            text = get(ini, section, str(i))
            if text:
                out.append((lst, "%02d" % i if i < 10 else str(i), text))
    return out


def run(cmd):
    subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def synth(path, fmt, chain):
    run(SOX + ["-n"] + fmt + [path] + chain.split())


# espeak-ng's library, loaded once per worker process: starting the program for every phrase
# would load the Mandarin dictionary hundreds of times.
_espeak = None
_libc = None
_samples = None


def _start_espeak():
    global _espeak, _libc, _callback
    _libc = ctypes.CDLL(None)
    lib = ctypes.CDLL("libespeak-ng.so.1")
    if lib.espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, None, 0) != int(RATE):
        raise RuntimeError("espeak-ng does not speak at %s Hz" % RATE)
    callback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ctypes.c_short), ctypes.c_int,
                                ctypes.c_void_p)

    def collect(wav, n, _events):
        if n > 0:
            _samples.frombytes(ctypes.string_at(wav, 2 * n))
        return 0

    _callback = callback(collect)  # kept alive as long as the library may call it
    lib.espeak_SetSynthCallback(_callback)
    _espeak = lib


def speak(path, text, language, voice_set, sex):
    """Speaks text into a 22,050 Hz mono 16-bit WAV file."""
    global _samples
    if _espeak is None:
        _start_espeak()
    pitch, speed = VOICE_SETS[voice_set]
    if _espeak.espeak_SetVoiceByName((language + "+" + VARIANTS[sex]).encode()) != 0:
        raise RuntimeError("espeak-ng has no voice " + language)
    _espeak.espeak_SetParameter(ESPEAK_RATE, int(speed), 0)
    _espeak.espeak_SetParameter(ESPEAK_PITCH, int(pitch), 0)
    _samples = array.array("h")
    # espeak-ng draws the breath noise from rand(), whose state is not ours: espeak_Initialize
    # opens a PulseAudio client even for synchronous output, and on a machine's first use
    # libpulse makes its runtime folder under a name drawn from rand(). The first process after
    # installation then spoke with other noise than every later one. A fixed seed before every
    # file gives every run the same noise.
    _libc.srand(1)
    data = text.encode("utf-8")
    _espeak.espeak_Synth(data, len(data) + 1, 0, 0, 0, ESPEAK_CHARS_UTF8, None, None)
    _espeak.espeak_Synchronize()
    if sys.byteorder != "little":
        _samples.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(int(RATE))
        w.writeframes(_samples.tobytes())


def make(batch):
    """Makes a batch of files in order. Each batch runs in a fresh process: what espeak-ng says
    depends a little on what it said before, so the same batch in the same order gives the same
    bytes."""
    for kind, path, args in batch:
        if kind == "synth":
            synth(path, *args)
        else:
            speak(path, *args)


def batches(todo):
    """Each synthesised file alone; the voices by language, voice set and sex, in a fixed order."""
    out, voices = [], {}
    for job in todo:
        if job[0] == "synth":
            out.append([job])
        else:
            _, _, (_, language, vs, sex) = job
            voices.setdefault((language, vs, sex), []).append(job)
    return [voices[k] for k in sorted(voices)] + out


def jobs(dialect_ini, chat_ini, out):
    """Every file to make, as (kind, path, arguments)."""
    todo = []
    for name, (folder, fmt, chain) in FIXED.items():
        todo.append(("synth", os.path.join(out, folder, name), (fmt, chain)))
    for vs in VOICE_SETS:
        for sex in VARIANTS:
            for cc, texts in PLAY_VOICES.items():
                for alt, text in zip(("01", "02"), texts):
                    name = "v3pmk%s0%s%s%s.wav" % (vs, sex, cc, alt)
                    todo.append(("speak", os.path.join(out, "qypmk", name), (text, "cmn", vs, sex)))
            voice_sex = "3" if sex == "1" else "2"
            for code in dialect_codes(dialect_ini):
                name = "v%s%s%s%s09.wav" % (code, vs, sex, voice_sex)
                todo.append(("speak", os.path.join(out, "npmk", name), (SPRING_TEXT, "cmn", vs, sex)))
            for lst, nn, text in phrases(chat_ini):
                name = "v%s0%s%s%s.wav" % (vs, sex, lst, nn)
                todo.append(("speak", os.path.join(out, "pk", name), (text, "cmn", vs, sex)))
                for code, (language, first) in DIALECT_FOLDERS.items():
                    if int(nn) <= first:
                        todo.append(("speak", os.path.join(out, code, name), (text, language, vs, sex)))
    return todo


def run_batches(todo, jobs):
    """Makes each batch in a child process of its own, at most `jobs` at a time; false when one
    failed."""
    pending, running, ok = list(todo), set(), True
    while pending or running:
        while pending and len(running) < jobs:
            batch = pending.pop(0)
            pid = os.fork()
            if pid == 0:
                code = 1
                try:
                    make(batch)
                    code = 0
                except BaseException:
                    traceback.print_exc()
                finally:
                    os._exit(code)
            running.add(pid)
        pid, status = os.wait()
        running.discard(pid)
        ok = ok and status == 0
    return ok


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dialect-ini", required=True)
    ap.add_argument("--chat-ini", required=True)
    ap.add_argument("--out", required=True, help="the shared sound folder (../common/)")
    ap.add_argument("--stamp", help="a file touched when everything is made")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = ap.parse_args()
    if shutil.which("sox") is None:
        sys.exit("generate.py: sox is missing; run scripts/install-deps")
    try:
        ctypes.CDLL("libespeak-ng.so.1")
    except OSError:
        sys.exit("generate.py: espeak-ng is missing; run scripts/install-deps")

    out = os.path.abspath(args.out)
    todo = jobs(read_ini(args.dialect_ini), read_ini(args.chat_ini), out)
    for folder in ["music", "pk", "npmk", "qypmk"] + list(DIALECT_FOLDERS):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    if not run_batches(batches(todo), max(1, args.jobs)):
        sys.exit("generate.py: some sounds could not be made")
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("%d files\n" % len(todo))


if __name__ == "__main__":
    main()
