#!/usr/bin/env python3
"""Validates records against dist/quillmark-record.schema.json, as a reader of them would:

1. every kind of outcome: the kinds table of cli_tests (LinkOutcomeTest, with its own
   name server and TLS server) is run with QM_RECORDS_OUT, and each case's record must
   meet the schema, with each kind of the table among them;
2. a hostile run of the real quillmark-check against a server of this script on
   127.0.0.1 (a formula for a reason phrase, bytes that are no UTF-8, no status line, a
   reset, a cut answer, a status code out of range, silence, ...), as JSON lines and as
   CSV: every JSON record meets the schema and holds no field it does not name, and each
   CSV row holds what the JSON record of its link holds.

Needs Debian's python3-jsonschema (scripts/install-deps.sh).
Run as: python3 record_schema.py PATH/TO/cli_tests PATH/TO/quillmark-check SCHEMA
"""
import csv
import io
import json
import os
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading

try:
    import jsonschema
except ImportError:
    print("FAIL: no jsonschema module: install python3-jsonschema (scripts/install-deps.sh)")
    sys.exit(1)

# Only to catch a hang.
RUN_BOUND_S = 120


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def validator(schema_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return schema, jsonschema.Draft202012Validator(schema)


def check_record(schema, check, record, where):
    errors = sorted(check.iter_errors(record), key=lambda e: list(e.path))
    if errors:
        fail("%s: %s does not meet the schema: %s" % (where, json.dumps(record), errors[0].message))
    # The schema allows fields it does not name (for later versions); this version writes
    # none.
    unnamed = set(record) - set(schema["properties"])
    if unnamed:
        fail("%s: fields the schema does not name: %s" % (where, sorted(unnamed)))
    # What a schema cannot say: outcome is the status in decimal.
    expected = "error" if record["status"] is None else str(record["status"])
    if record["outcome"] != expected:
        fail("%s: outcome %r for status %r" % (where, record["outcome"], record["status"]))


def read_jsonl(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines[-1] != b"":
        fail("%s does not end in a line end" % path)
    return [json.loads(line.decode("utf-8")) for line in lines[:-1]]


# The kinds table's cases and the kind each brings about; TLS may be missing from libcurl.
KINDS_OF_THE_TABLE = {
    "answered", "refused", "timed_out", "total_time_exceeded", "reset", "malformed_answer",
    "too_large", "bad_url", "name_not_found", "name_server_failure", "tls",
}


def check_kinds_table(cli_tests, schema, check, work):
    out = os.path.join(work, "kinds.jsonl")
    env = dict(os.environ, QM_RECORDS_OUT=out)
    try:
        run = subprocess.run([cli_tests, "--gtest_filter=Kinds/LinkOutcomeTest.*"],
                             env=env, capture_output=True, text=True, timeout=RUN_BOUND_S)
    except subprocess.TimeoutExpired:
        fail("the kinds table did not end within %d s" % RUN_BOUND_S)
    if run.returncode != 0:
        fail("the kinds table failed:\n" + run.stdout + run.stderr)
    if not os.path.exists(out):
        fail("the kinds table wrote no records to QM_RECORDS_OUT")
    records = read_jsonl(out)
    skipped = "SKIPPED" in run.stdout
    for i, record in enumerate(records):
        check_record(schema, check, record, "kinds table, record %d" % (i + 1))
    seen = {record["kind"] for record in records}
    expected = KINDS_OF_THE_TABLE - ({"tls"} if skipped else set())
    if seen != expected:
        fail("the kinds table's records hold the kinds %s, not %s" % (sorted(seen), sorted(expected)))
    return len(records)


# path -> (what the server does, the kind and status the record must give).
HOSTILE = {
    "/ok": (b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "answered", 200),
    "/formula": (b'HTTP/1.1 200 =HYPERLINK("http://evil","x")\r\nContent-Length: 0\r\n\r\n', "answered", 200),
    "/minus": (b"HTTP/1.1 404 -1+1\r\nContent-Length: 0\r\n\r\n", "answered", 404),
    "/bytes": (b"HTTP/1.1 200 O\xff\xc3K\r\nContent-Length: 0\r\n\r\n", "answered", 200),
    "/redirect": (b"HTTP/1.1 301 Moved\r\nLocation: @evil,\"x\"\r\nContent-Length: 0\r\n\r\n", "answered", 301),
    "/no-status-line": (b"just text\r\n", "answered", 0),
    "/code-out-of-range": (b"HTTP/1.1 2000 High\r\nContent-Length: 0\r\n\r\n", "malformed_answer", None),
    "/bad-length": (b"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "malformed_answer", None),
    "/cut": (b"HTTP/1.1 200 OK\r\nX-Cut: sh", "reset", None),
    "/reset": ("reset", "reset", None),
    "/silence": ("silence", "timed_out", None),
}


class Hostile(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            self.answer()
        except OSError:
            pass  # the client went first: a reset, a timeout

    def answer(self):
        request = b""
        while b"\r\n\r\n" not in request:
            data = self.request.recv(4096)
            if not data:
                return
            request += data
        path = request.split(b" ")[1].decode("ascii", "replace").split("?")[0]
        answer = HOSTILE.get(path, HOSTILE["/ok"])[0]
        if answer == "reset":
            # A close with no lingering sends RST.
            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        elif answer == "silence":
            # Until the client gives up.
            while self.request.recv(4096):
                pass
        else:
            self.request.sendall(answer)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def refused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def unguarded(cell):
    """A CSV text cell as it was sent: without the quote that keeps a formula text."""
    return cell[1:] if cell[:1] == "'" and cell[1:2] in ("=", "+", "-", "@", "\t", "\r") else cell


def csv_as_records(path, schema):
    with open(path, "rb") as f:
        data = f.read()
    rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    # The header names the schema's fields in the JSON's order.
    if rows[0] != list(schema["properties"]):
        fail("CSV header %s is not the fields %s" % (rows[0], list(schema["properties"])))
    records = []
    for row in rows[1:]:
        cells = dict(zip(rows[0], row))
        if len(row) != len(rows[0]):
            fail("CSV row %s has %d cells" % (row, len(row)))
        for cell in row:
            if cell[:1] in ("=", "+", "-", "@", "\t", "\r") and not cell.lstrip("-").isdigit():
                fail("CSV cell %r would run as a formula" % cell)
        record = {name: unguarded(cells[name]) for name in ("url", "outcome", "status_text", "kind")}
        for name in ("row", "elapsed_ms", "worker"):
            record[name] = int(cells[name])
        record["status"] = int(cells["status"]) if cells["status"] else None
        for name in ("error", "location"):
            if cells[name]:
                record[name] = unguarded(cells[name])
        records.append(record)
    return records


def check_hostile_run(program, schema, check, work):
    server = Server(("127.0.0.1", 0), Hostile)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    try:
        # path -> (url, kind, status); the list's rows in this order.
        links = [(base + path, kind, status) for path, (_, kind, status) in HOSTILE.items()]
        links.append(("http://127.0.0.1:%d/x" % refused_port(), "refused", None))
        links.append(("http:///no-host", "bad_url", None))
        links.append((base + "/ok/\xff", "answered", 200))  # a list line that is no UTF-8
        list_file = os.path.join(work, "hostile.txt")
        with open(list_file, "wb") as f:
            for url, _, _ in links:
                f.write(url.encode("latin-1") + b"\r\n")
        by_format = {}
        for fmt in ("jsonl", "csv"):
            report = os.path.join(work, "records." + fmt)
            command = [program, "--fresh", "--timeout", "500", "--slots", "4", "--method", "GET", "-q",
                       "--no-progress", "--output-dir", os.path.join(work, "results"), "--format", fmt,
                       "--report", report, list_file]
            try:
                run = subprocess.run(command, capture_output=True, text=True, timeout=RUN_BOUND_S,
                                     env=dict(os.environ, HOME=work, XDG_CONFIG_HOME=work))
            except subprocess.TimeoutExpired:
                fail("quillmark-check did not end within %d s" % RUN_BOUND_S)
            if run.returncode != 2:
                fail("quillmark-check ended with %d, not 2:\n%s" % (run.returncode, run.stderr))
            by_format[fmt] = report
    finally:
        server.shutdown()
        server.server_close()

    records = read_jsonl(by_format["jsonl"])
    if len(records) != len(links):
        fail("%d JSON records for %d links" % (len(records), len(links)))
    for record in records:
        check_record(schema, check, record, "hostile run, row %s" % record.get("row"))
        url, kind, status = links[record["row"] - 1]
        if (record["kind"], record["status"]) != (kind, status):
            fail("%s: kind %s and status %s, not %s and %s" %
                 (url, record["kind"], record["status"], kind, status))
    by_row = {record["row"]: record for record in records}
    if by_row[2]["status_text"] != '=HYPERLINK("http://evil","x")':
        fail("the JSON changed the reason phrase: %r" % by_row[2]["status_text"])

    rows = csv_as_records(by_format["csv"], schema)
    if len(rows) != len(records):
        fail("%d CSV rows for %d JSON records" % (len(rows), len(records)))
    for row in rows:
        json_record = dict(by_row[row["row"]])
        # Each run's timing and slots are its own.
        for name in ("elapsed_ms", "worker"):
            del json_record[name], row[name]
        if row != json_record:
            fail("the CSV row\n  %s\nis not the JSON record\n  %s" % (row, json_record))
    return len(records)


def main():
    cli_tests, program, schema_path = sys.argv[1:4]
    schema, check = validator(schema_path)
    with tempfile.TemporaryDirectory() as work:
        kinds = check_kinds_table(cli_tests, schema, check, work)
        hostile = check_hostile_run(program, schema, check, work)
    print("ok: %d records of the kinds table and %d of a hostile run meet the schema" % (kinds, hostile))


if __name__ == "__main__":
    main()
