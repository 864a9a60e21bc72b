#!/usr/bin/env python3
"""What reading a request, a project's JSON document or a picture costs.

Prints, for `mirevak-vorn --headless`, its peak memory (VmHWM) and what it
keeps afterwards (VmRSS), and:
  - for request lines holding a dense array of numbers (32, 64, 128 and
    200 MiB, well within the 256 MiB limit), how long the small request
    written right behind each one waits for its answer;
  - for a line just past the limit (256 MiB + 4 KiB), written at several
    paces, whether it is refused under its id;
  - for 2, 4, 8 and 12 lines of 200 MiB written in a row (QUEUE_LINES picks
    the counts), the peak: reading stops while a line's worth waits for the
    main thread, so it stays a few times the line limit whatever the queue;
  - for a store from before version 12 whose project holds a 31 MiB
    attachment manifest of {"entries":[0,0,...]}, how long the first answer
    takes;
  - for a picture attachment whose header claims 20,000 x 20,000 pixels
    (a PNG of about 1.2 MB), one of 16,000 x 12,000 and a panorama of
    160,000 x 1,600 (both within the pixel limit: the wider the picture,
    the more its rows cost), what converting it costs and what the turn
    answers (the fake agent ends every turn with an error).

Usage: bench/parse_bounds_probe.py [BUILD_DIR] [SOURCE_DIR] [PARTS]
(defaults: build, ., all of lines,limit,queue,manifest,pictures; DENSE_MIB=32,64
picks the sizes of the dense lines)
Everything runs locally and ends by itself; the pictures are made with
Python alone (zlib), the store from the test fixture of the version-11 file.
"""
import json
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from headless_probe import fake_agent, program_env  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
SOURCE = sys.argv[2] if len(sys.argv) > 2 else "."
PROGRAM = os.path.abspath(os.path.join(BUILD, "mirevak-vorn"))
FAKE_CODEX = os.path.abspath(os.path.join(BUILD, "tests", "mv_fake_codex"))
PARTS = (sys.argv[3] if len(sys.argv) > 3 else "lines,limit,queue,manifest,pictures").split(",")
MIB = 1 << 20
DENSE_SIZES = [int(n) for n in os.environ.get("DENSE_MIB", "32,64,128,200").split(",")]
QUEUE_LINES = [int(n) for n in os.environ.get("QUEUE_LINES", "2,4,8,12").split(",")]


def memory_mb(pid):
    """Peak and current resident set of a running process, in MiB."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmHWM"], values["VmRSS"]


class Program:
    def __init__(self, home, extra=None):
        # No resource download: the manifest's address answers nothing.
        env = program_env(home, dict({"MIREVAK_RESOURCE_MANIFEST_URL": "http://127.0.0.1:9/manifest.json"},
                                     **(extra or {})))
        self.child = subprocess.Popen([PROGRAM, "--headless"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, env=env)
        self.answers = {}
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.child.stdout:
            try:
                message = json.loads(line)
            except ValueError:
                continue
            if "id" in message:
                with self.cond:
                    self.answers[message["id"]] = (time.monotonic(), message)
                    self.cond.notify_all()

    def write(self, data, piece=None):
        if piece is None:
            self.child.stdin.write(data)
        else:
            view = memoryview(data)
            for at in range(0, len(data), piece):
                self.child.stdin.write(view[at:at + piece])
                self.child.stdin.flush()
        self.child.stdin.flush()

    def answer(self, id_, timeout=600):
        with self.cond:
            self.cond.wait_for(lambda: id_ in self.answers, timeout)
            return self.answers.get(id_, (None, None))

    def close(self):
        try:
            self.child.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.child.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.child.kill()
            self.child.wait()


def request(id_, cmd, args):
    return (json.dumps({"id": id_, "cmd": cmd, "args": args}) + "\n").encode()


def short(message):
    text = json.dumps(message, ensure_ascii=False)
    return text if len(text) < 150 else text[:150] + "..."


def dense_lines():
    for mib in DENSE_SIZES:
        with tempfile.TemporaryDirectory() as home:
            program = Program(home)
            program.write(request("warm", "project_list_conversations", {"projectId": "p"}))
            program.answer("warm")
            head = b'{"id":1,"cmd":"project_list_conversations","args":{"projectId":"p","list":['
            line = head + b"0," * ((mib * MIB - len(head)) // 2) + b"0]}}\n"
            program.write(line + request(2, "project_list_conversations", {"projectId": "p"}))
            written = time.monotonic()
            del line
            _, first = program.answer(1)
            answered, _ = program.answer(2)
            time.sleep(0.5)
            peak, kept = memory_mb(program.child.pid)
            print("dense line of %3d MiB: peak %5.0f MiB, %5.0f MiB kept; the request behind it answered "
                  "%.2f s after the write; the line: %s" % (mib, peak, kept, answered - written, short(first)))
            program.close()


def over_limit_line():
    size = (256 * MIB) + 4096
    head = b'{"id":9,"cmd":"project_list_conversations","args":{"projectId":"'
    line = head + b"x" * (size - len(head) - 4) + b'"}}\n'
    # Room that doubles from the size of the first read lands somewhere below
    # the limit: from 63.5 KiB it reaches 254 MiB, then the limit.
    paces = [("one write", None, None), ("64 KiB pieces", None, 64 * 1024),
             ("63.5 KiB first, then 64 KiB pieces", 65024, 64 * 1024), ("1 MiB + 7 first, then 3 MiB pieces",
                                                                         MIB + 7, 3 * MIB)]
    for name, first, piece in paces:
        with tempfile.TemporaryDirectory() as home:
            program = Program(home)
            program.write(request("warm", "project_list_conversations", {"projectId": "p"}))
            program.answer("warm")
            if first:
                program.write(line[:first])
                time.sleep(0.2)  # read on its own
                program.write(line[first:], piece)
            else:
                program.write(line, piece)
            _, refused = program.answer(9)
            peak, _ = memory_mb(program.child.pid)
            print("line of 256 MiB + 4 KiB, %s: peak %4.0f MiB; %s" % (name, peak, short(refused)))
            program.close()


def queued_lines():
    line_of = lambda id_: (b'{"id":%d,"cmd":"project_list_conversations","args":{"projectId":"p","text":"' % id_)
    body = b"x" * (200 * MIB - 100)
    for count in QUEUE_LINES:
        with tempfile.TemporaryDirectory() as home:
            program = Program(home)
            program.write(request("warm", "project_list_conversations", {"projectId": "p"}))
            program.answer("warm")
            started = time.monotonic()
            # Written from a thread: the program stops reading while it has a
            # line's worth waiting, and the answers are read meanwhile.
            def write_all():
                for i in range(count):
                    program.write(line_of(i) + body + b'"}}\n')
                program.write(request("last", "project_list_conversations", {"projectId": "p"}))
            writer = threading.Thread(target=write_all)
            writer.start()
            answers = [program.answer(i)[1] for i in range(count)]
            answered, _ = program.answer("last")
            writer.join()
            time.sleep(0.5)
            peak, kept = memory_mb(program.child.pid)
            ok = all(a is not None and "ok" in a for a in answers)
            print("%2d lines of 200 MiB in a row: peak %5.0f MiB, %5.0f MiB kept, all answered %.1f s after the "
                  "first write: %s" % (count, peak, kept, answered - started, "yes" if ok else "NO"))
            program.close()


def manifest_migration():
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "mirevakvorn")
        project = os.path.join(home, "project")
        os.makedirs(data, mode=0o700)
        os.makedirs(os.path.join(project, ".mirevak", "uploads"))
        db = sqlite3.connect(os.path.join(data, "mirevakvorn.sqlite"))
        with open(os.path.join(SOURCE, "tests", "store", "fixtures", "schema_v11.sql")) as f:
            db.executescript(f.read())
        db.execute("INSERT INTO projects VALUES ('p1', 'p1', ?, 't', 't')", (project,))
        db.commit()
        db.close()
        text = b'{"entries":[' + b"0," * ((31 * MIB - 16) // 2) + b"0]}"
        with open(os.path.join(project, ".mirevak", "uploads", "attachment_manifest.json"), "wb") as f:
            f.write(text)
        started = time.monotonic()
        program = Program(home)
        program.write(request("first", "project_list_conversations", {"projectId": "p1"}))
        answered, first = program.answer("first")
        peak, kept = memory_mb(program.child.pid)
        print("migration of a 31 MiB dense manifest: first answer after %.2f s, peak %.0f MiB, %.0f MiB kept: %s"
              % (answered - started, peak, kept, short(first)))
        program.close()


def png(width, height):
    """An RGB PNG of one colour of this size whose rows all repeat one compressed row."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    row = b"\0" + b"\x80\x40\x20" * width
    compressor = zlib.compressobj(9)
    parts = [compressor.compress(row * 64) for _ in range(height // 64)]
    parts.append(compressor.compress(row * (height % 64)))
    parts.append(compressor.flush())
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))


def picture(width, height):
    with tempfile.TemporaryDirectory() as home:
        agent = fake_agent(home, FAKE_CODEX,
                           "send {\"id\":$ID,\"error\":{\"code\":1,\"message\":\"probe ends here\"}}\n"
                           "expect never/sent\n")
        project = os.path.join(home, "project")
        os.makedirs(project)
        bytes_ = png(width, height)
        with open(os.path.join(project, "picture.png"), "wb") as f:
            f.write(bytes_)
        program = Program(home, agent)
        started = time.monotonic()
        program.write(request(1, "codex_chat_once", {"cwd": project, "prompt": "hi", "attachments": [
            {"name": "picture.png", "path": os.path.join(project, "picture.png")}]}))
        answered, answer = program.answer(1)
        peak, _ = memory_mb(program.child.pid)
        print("picture of %d x %d (%.1f MB): peak %.0f MiB, answered after %.1f s: %s"
              % (width, height, len(bytes_) / 1e6, peak, answered - started, short(answer)))
        program.close()


def main():
    if "lines" in PARTS:
        dense_lines()
    if "limit" in PARTS:
        over_limit_line()
    if "queue" in PARTS:
        queued_lines()
    if "manifest" in PARTS:
        manifest_migration()
    if "pictures" in PARTS:
        picture(20000, 20000)
        picture(16000, 12000)
        picture(160000, 1600)


if __name__ == "__main__":
    main()
