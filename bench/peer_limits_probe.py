#!/usr/bin/env python3
"""Peers that send too much or never answer, against the built program.

Prints, for `mirevak-vorn --headless`:
  - its peak memory (maximum resident set) for one sign-in answered with a
    1 GiB body, for a one-shot chat whose agent writes a 200 MB line, and
    for a request line of 300 MiB (past the 256 MiB limit);
  - how long `project_list_conversations` takes while 12 sign-ins hang;
  - how long the first answer takes with 20,000 files of ended runs in
    `runs/`;
  - how long the program takes to exit once its input has ended with a
    sign-in hung on its peer (the grace is 10 s).

Usage: bench/peer_limits_probe.py [BUILD_DIR]   (default: build)
Everything runs on the loopback interface and ends by itself.
"""
import http.server
import json
import os
import resource
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from headless_probe import fake_agent, program_env  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
PROGRAM = os.path.abspath(os.path.join(BUILD, "mirevak-vorn"))
FAKE_CODEX = os.path.abspath(os.path.join(BUILD, "tests", "mv_fake_codex"))
BODY_BYTES = 1 << 30
LINE_BYTES = 200 * 1000 * 1000
HUNG_SECONDS = 8
HANG_SECONDS = 45
LONG_LINE_BYTES = 300 << 20
RUN_FILES = 20000


class Peer(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path.startswith("/big/"):
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(BODY_BYTES))
            self.end_headers()
            chunk = b"x" * (1 << 20)
            try:
                for _ in range(BODY_BYTES // len(chunk)):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif self.path.startswith("/hang/"):
            time.sleep(HANG_SECONDS)
            return
        else:
            time.sleep(HUNG_SECONDS)
            body = b'{"code":500,"msg":"busy"}'
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)


def peak_rss_mb(lines, home, extra):
    """Runs the program on these input lines; its peak resident set in MB."""
    timed = subprocess.run(["/usr/bin/time", "-f", "%M", PROGRAM, "--headless"], input="".join(lines).encode(),
                           env=program_env(home, extra), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    answer = next((l for l in timed.stdout.decode().splitlines() if l.startswith('{"id":1,')), "")
    kb = int(timed.stderr.decode().strip().splitlines()[-1])
    return kb / 1024, answer


def request(id_, cmd, args):
    return json.dumps({"id": id_, "cmd": cmd, "args": args}) + "\n"


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Peer)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    login = {"payload": {"username": "li", "password": "pw"}}

    with tempfile.TemporaryDirectory() as home:
        mb, answer = peak_rss_mb([request(1, "mirevak_auth_login", login)], home,
                                 {"MIREVAK_API_BASE_URL": base + "/big"})
        print("sign-in against a 1 GiB body: peak %.0f MB; answer %d bytes: %s" % (mb, len(answer), answer[:160]))

    with tempfile.TemporaryDirectory() as home:
        agent = fake_agent(home, FAKE_CODEX, "send {\"id\":$ID,\"result\":{\"turn\":{\"id\":\"u1\"}}}\n"
                           "big-line %d\nexpect never/sent\n" % LINE_BYTES)
        os.makedirs(os.path.join(home, "project"))
        mb, answer = peak_rss_mb([request(1, "codex_chat_once", {"cwd": os.path.join(home, "project"),
                                                                  "prompt": "hi"})], home, agent)
        print("agent line of 200 MB: peak %.0f MB; answer %d bytes: %s" % (mb, len(answer), answer[:160]))

    with tempfile.TemporaryDirectory() as home:
        line = b'{"id":1,"cmd":"project_list_conversations","args":{"projectId":"' + b"x" * LONG_LINE_BYTES + b'"}}\n'
        timed = subprocess.run(["/usr/bin/time", "-f", "%M", PROGRAM, "--headless"], input=line,
                               env=program_env(home, {}), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=600)
        answer = next((l for l in timed.stdout.decode().splitlines() if l.startswith('{"id":1,')), "")
        kb = int(timed.stderr.decode().strip().splitlines()[-1])
        print("request line of 300 MiB: peak %.0f MB; answer: %s" % (kb / 1024, answer[:160]))
        del line

    with tempfile.TemporaryDirectory() as home:
        runs = os.path.join(home, "mirevakvorn", "runs")
        os.makedirs(runs, mode=0o700)
        for i in range(RUN_FILES):
            # Runs whose pids lie past any pid the system gives out.
            with open(os.path.join(runs, "%d-%d" % (5000000 + i, i + 1)), "w") as f:
                f.write("mirevak-vorn run\n")
        started = time.monotonic()
        child = subprocess.Popen([PROGRAM, "--headless"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 env=program_env(home, {}))
        child.stdin.write(request("first", "project_list_conversations", {"projectId": "p"}).encode())
        child.stdin.flush()
        while json.loads(child.stdout.readline().decode() or '{"id":"first"}').get("id") != "first":
            pass
        first = time.monotonic() - started
        child.stdin.close()
        child.wait(timeout=120)
        print("first answer with %d ended runs' files in runs/: %.0f ms (%d files left)"
              % (RUN_FILES, first * 1000, len(os.listdir(runs))))

    with tempfile.TemporaryDirectory() as home:
        child = subprocess.Popen([PROGRAM, "--headless"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 env=program_env(home, {"MIREVAK_API_BASE_URL": base + "/hang"}))
        child.stdin.write(request("login", "mirevak_auth_login", login).encode())
        child.stdin.close()
        closed = time.monotonic()
        abandoned = None
        for line in child.stdout:
            if json.loads(line.decode()).get("id") == "login":
                abandoned = time.monotonic() - closed
        code = child.wait(timeout=120)
        print("exit after the input ended with a hung sign-in: abandoned after %.1f s, exit %d after %.1f s"
              % (abandoned or -1, code, time.monotonic() - closed))

    with tempfile.TemporaryDirectory() as home:
        child = subprocess.Popen([PROGRAM, "--headless"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 env=program_env(home, {"MIREVAK_API_BASE_URL": base + "/slow"}))

        def ask(line):
            child.stdin.write(line.encode())
            child.stdin.flush()

        def wait_for(id_):
            while True:
                line = child.stdout.readline().decode()
                if not line:
                    raise SystemExit("the program ended early")
                if json.loads(line).get("id") == id_:
                    return

        ask(request("warm", "project_list_conversations", {"projectId": "p"}))
        wait_for("warm")
        for i in range(12):
            ask(request("login-%d" % i, "mirevak_auth_login", login))
        time.sleep(1)
        started = time.monotonic()
        ask(request("list", "project_list_conversations", {"projectId": "p"}))
        wait_for("list")
        print("project_list_conversations beside 12 hung sign-ins: %.1f ms" % ((time.monotonic() - started) * 1000))
        child.stdin.close()
        child.wait(timeout=120)
    server.shutdown()


if __name__ == "__main__":
    main()
