#!/usr/bin/env python3
"""A page of messages through the headless program, against Python.

The page the conversation opens with (the newest 50 messages, with the
cursor, whether older ones exist and the count) from a conversation of
20,000 messages:

  program    `conversation_list_message_page` sent 200 times at once to
             `mirevak-vorn --headless` and every answer read
  reference  the same three queries run by Python's sqlite3 on a connection
             of its own, and the page written with json.dumps, 200 times

Both run alternately, ROUNDS times; the figure is the median time per page
of each and their ratio (target: program <= 1.5x reference). The processor
time per page (the program's threads together) is shown beside it: on a
machine that is busy with other work it is the steadier of the two.

Usage: bench/message_page_bench.py [BUILD_DIR]   (default: build)
MV_BENCH_BINARY names another program to measure instead.
"""
import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
PROGRAM = os.environ.get("MV_BENCH_BINARY") or os.path.abspath(os.path.join(BUILD, "mirevak-vorn"))
MESSAGES = 20_000
PAGE = 50
REQUESTS = 200
ROUNDS = 15

PAGE_SQL = ("SELECT id, conversation_id, role, content, metadata_json, created_at FROM messages"
            " WHERE conversation_id = ?1 ORDER BY created_at DESC, id DESC LIMIT ?2")
BEFORE_SQL = "SELECT EXISTS (SELECT 1 FROM messages WHERE conversation_id = ?1 AND (created_at, id) < (?2, ?3))"
COUNT_SQL = "SELECT message_count FROM conversation_message_counts WHERE conversation_id = ?1"
KEYS = ("id", "conversationId", "role", "content", "metadataJson", "createdAt")


def content(i):
    # Sentences of ordinary length, some in Chinese, some over two lines.
    text = "A message of ordinary length, a sentence or two of what was asked or answered. " * (1 + i % 4)
    if i % 3 == 0:
        text += "\n第二行：把镜头推近一些，保留原来的光线。"
    return text


def seed(database):
    db = sqlite3.connect(database, timeout=5)
    db.execute("INSERT INTO projects (id, name, path, created_at, updated_at) VALUES ('p', 'P', '/p', 't', 't')")
    db.execute("INSERT INTO conversations (id, project_id, title, created_at, updated_at)"
               " VALUES ('c', 'p', 'C', 't', 't')")
    rows = [(f"message-{i:06}", "c", "user" if i % 2 == 0 else "assistant", content(i), "{}",
             f"2025-01-01T{i // 3600 % 24:02}:{i // 60 % 60:02}:{i % 60:02}.{i % 1000:03}+00:00")
            for i in range(MESSAGES)]
    db.executemany("INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
                   " VALUES (?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()


def reference_page(db):
    rows = db.execute(PAGE_SQL, ("c", PAGE)).fetchall()
    rows.reverse()
    messages = [dict(zip(KEYS, row)) for row in rows]
    page = {"messages": messages, "beforeCursor": None, "hasMore": False, "totalCount": None}
    if messages:
        first = messages[0]
        page["beforeCursor"] = {"createdAt": first["createdAt"], "id": first["id"]}
        page["hasMore"] = bool(db.execute(BEFORE_SQL, ("c", first["createdAt"], first["id"])).fetchone()[0])
    page["totalCount"] = db.execute(COUNT_SQL, ("c",)).fetchone()[0]
    return json.dumps(page, ensure_ascii=False, separators=(",", ":"))


def reference_round(database):
    db = sqlite3.connect(database)
    reference_page(db)  # statements prepared, pages cached
    start, cpu = time.perf_counter(), time.process_time()
    for _ in range(REQUESTS):
        reference_page(db)
    elapsed, cpu = time.perf_counter() - start, time.process_time() - cpu
    db.close()
    return elapsed / REQUESTS, cpu / REQUESTS


def cpu_seconds(pid):
    """Time on a processor of a process so far, its threads together."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that has just ended
    return total / 1e9


class Program:
    def __init__(self, home):
        env = dict(os.environ, HOME=home, APP_TEST_HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   MIREVAK_RESOURCE_MANIFEST_URL="http://127.0.0.1:9/manifest.json")
        env.pop("SENTRY_DSN", None)
        self.child = subprocess.Popen([PROGRAM, "--headless"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, env=env, bufsize=0)
        self.pending = b""
        self.next_id = 0

    def answers(self, count):
        """Reads until `count` answers have come; the last one's text."""
        last = b""
        while count > 0:
            chunk = os.read(self.child.stdout.fileno(), 1 << 20)
            if not chunk:
                raise RuntimeError("the program stopped answering")
            lines = (self.pending + chunk).split(b"\n")
            self.pending = lines.pop()
            for line in lines:
                if not line.startswith(b'{"event"'):
                    count -= 1
                    last = line
        return last

    def send(self, cmd, args, times=1):
        text = b""
        for _ in range(times):
            self.next_id += 1
            text += json.dumps({"id": self.next_id, "cmd": cmd, "args": args}).encode() + b"\n"
        self.child.stdin.write(text)

    def round(self):
        args = {"conversationId": "c", "limit": PAGE}
        self.send("conversation_list_message_page", args)
        self.answers(1)
        start, cpu = time.perf_counter(), cpu_seconds(self.child.pid)
        self.send("conversation_list_message_page", args, REQUESTS)
        last = self.answers(REQUESTS)
        elapsed, cpu = time.perf_counter() - start, cpu_seconds(self.child.pid) - cpu
        return elapsed / REQUESTS, cpu / REQUESTS, last

    def close(self):
        self.child.stdin.close()
        self.child.wait(timeout=60)


def main():
    home = tempfile.mkdtemp(prefix="mv-page-bench-")
    try:
        program = Program(home)
        program.send("project_list_conversations", {"projectId": "p"})
        program.answers(1)
        database = os.path.join(home, "mirevakvorn", "mirevakvorn.sqlite")
        seed(database)

        ours, ours_cpu, reference, reference_cpu = [], [], [], []
        for _ in range(ROUNDS):
            seconds, cpu, last = program.round()
            ours.append(seconds)
            ours_cpu.append(cpu)
            seconds, cpu = reference_round(database)
            reference.append(seconds)
            reference_cpu.append(cpu)
        # The same page, byte for byte: the same texts and key order (the
        # answers may come in any order, so the id is not compared).
        expected = b',"ok":%s}' % reference_page(sqlite3.connect(database)).encode()
        if not last.endswith(expected):
            raise SystemExit("the program's page differs from the reference page")
        program.close()
    finally:
        shutil.rmtree(home, ignore_errors=True)

    us = lambda values: statistics.median(values) * 1e6
    print(f"page of {PAGE} from {MESSAGES} messages, {REQUESTS} requests, medians of {ROUNDS} rounds")
    print(f"             time per page   processor time per page")
    print(f"  program    {us(ours):8.1f} us       {us(ours_cpu):8.1f} us")
    print(f"  reference  {us(reference):8.1f} us       {us(reference_cpu):8.1f} us   (Python sqlite3 + json.dumps)")
    print(f"  ratio      {us(ours) / us(reference):8.2f} (target <= 1.5)"
          f"  {us(ours_cpu) / us(reference_cpu):5.2f}")


if __name__ == "__main__":
    main()
