"""A fresh `--mcp --headless` server whose requests are measured one at a time (the request benchmarks).

`ask` sends one JSON-RPC line and reads its answer, timing the wait; `cpu` is the processor time the
server has spent so far (all threads) and `peak` its peak resident memory in MB (VmHWM), both read from
/proc. The server is killed after `limit` seconds, which leaves the waiting `ask` without an answer.
"""
import json
import os
import subprocess
import threading
import time


def call(i, name, arguments):
    return {"jsonrpc": "2.0", "id": i, "method": "tools/call", "params": {"name": name, "arguments": arguments}}


def words_of(answer, most):
    """The first words of a tools/call answer line, "ERROR " before a failure's."""
    reply = json.loads(answer)
    result = reply.get("result") or {}
    words = (result.get("content") or [{}])[0].get("text") or json.dumps(reply.get("error"))
    return ("ERROR " if result.get("isError") else "") + words[:most]


class MeasuredServer:
    def __init__(self, program, limit):
        self.proc = subprocess.Popen([program, "--mcp", "--headless"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.killer = threading.Timer(limit, self.proc.kill)
        self.killer.start()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.killer.cancel()
        self.proc.kill()
        self.proc.wait()

    def ask(self, message):
        """The request line's size in bytes, the seconds until its answer, and the answer ("" when cut off)."""
        line = json.dumps(message, ensure_ascii=False)
        start = time.monotonic()
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        return len(line.encode()), time.monotonic() - start, answer

    def cpu(self):
        with open(f"/proc/{self.proc.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak(self):
        with open(f"/proc/{self.proc.pid}/status") as status:
            for row in status:
                if row.startswith("VmHWM:"):
                    return int(row.split()[1]) // 1024
        return 0
