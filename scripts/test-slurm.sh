#!/usr/bin/env bash
# The Slurm array recipe of docs/quillmark-check.md, run as it is written there on a
# one-node Slurm of its own (munge, slurmctld and slurmd on 127.0.0.1, configured in a
# temporary folder, no cgroups, no accounting) against an HTTP server on 127.0.0.1:
# 1. sbatch --array=1-4 --wait, then the join: the joined result files hold exactly the
#    lines of one run's, and the records each row once;
# 2. one task killed with SIGKILL mid-run, run again with the same script: the same, each
#    row once, and the rows recorded before the kill were not asked again.
# Needs root (the daemons run as root); installs slurm-wlm and munge when missing.
# Usage: scripts/test-slurm.sh [QUILLMARK_CHECK]   (default build/ui/quillmark-check)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
PROGRAM=$(realpath "${1:-build/ui/quillmark-check}")
[ -x "$PROGRAM" ] || { echo "no program at $PROGRAM" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "test-slurm.sh runs the Slurm daemons as root" >&2; exit 1; }

missing=()
for p in slurm-wlm munge python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

T=$(mktemp -d /tmp/qm-slurm-XXXXXX)
chmod 755 "$T"
pids=()
cleanup() {
  local status=$?
  [ -f "$T/slurmd.pid" ] && pids+=("$(cat "$T/slurmd.pid")")
  [ -f "$T/slurmctld.pid" ] && pids+=("$(cat "$T/slurmctld.pid")")
  [ -f "$T/munge/munged.pid" ] && pids+=("$(cat "$T/munge/munged.pid")")
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # Gone before their folder goes: slurmctld writes its state as it ends.
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  if [ "$status" -ne 0 ]; then
    for log in "$T"/slurmctld.log "$T"/slurmd.log "$T"/server.log; do
      [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
    done
  fi
  rm -rf "$T"
  exit "$status"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits for a condition (a command) for up to $1 seconds.
wait_for() {
  local bound=$1
  shift
  for _ in $(seq $((bound * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# munge with a key and a socket of its own.
mkdir -p "$T/munge" "$T/state" "$T/spool"
chmod 711 "$T/munge"
dd if=/dev/urandom of="$T/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$T/munge/munge.key"
munged -f --socket="$T/munge/munge.sock" --key-file="$T/munge/munge.key" --log-file="$T/munge/munged.log" \
  --pid-file="$T/munge/munged.pid" --seed-file="$T/munge/munged.seed"

ctld_port=$(free_port)
slurmd_port=$(free_port)
cat >"$T/slurm.conf" <<EOF
ClusterName=qmtest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$T/munge/munge.sock
CredType=cred/munge
StateSaveLocation=$T/state
SlurmdSpoolDir=$T/spool
SlurmctldPidFile=$T/slurmctld.pid
SlurmdPidFile=$T/slurmd.pid
SlurmctldLogFile=$T/slurmctld.log
SlurmdLogFile=$T/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
SlurmdParameters=config_overrides
NodeName=localhost NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$T/slurm.conf
slurmctld -i
slurmd -N localhost
node_idle() { [ "$(sinfo -h -n localhost -o %T 2>/dev/null)" = idle ]; }
wait_for 60 node_idle || fail "the Slurm node did not become idle"

# The server: "/404/..." answers 404, "/held/..." answers 200 once $T/release exists,
# anything else 200; each request's path goes to $T/requests.log.
server_port=$(free_port)
cat >"$T/server.py" <<'EOF'
import os, sys, time, http.server
folder, port = sys.argv[1], int(sys.argv[2])
class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        while self.path.startswith("/held/") and not os.path.exists(os.path.join(folder, "release")):
            time.sleep(0.05)
        self.send_response(404 if self.path.startswith("/404/") else 200)
        self.send_header("Content-Length", "0")
        self.end_headers()
    do_GET = do_HEAD = do_POST = answer
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
EOF
python3 "$T/server.py" "$T" "$server_port" 2>"$T/server.log" &
pids+=($!)
server_up() { python3 -c "import socket; socket.create_connection(('127.0.0.1', $server_port))" 2>/dev/null; }
wait_for 30 server_up ||
  fail "the server did not start"
url="http://127.0.0.1:$server_port"

# The recipe as the docs write it: the batch script and the join.
recipe() {  # marker
  awk -v marker="<!-- $1:" 'index($0, marker) == 1 { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' docs/quillmark-check.md
}
recipe slurm-array >"$T/links.sbatch"
recipe slurm-join >"$T/join.sh"
grep -q 'sbatch\|quillmark-check' "$T/links.sbatch" || fail "no batch script in docs/quillmark-check.md"
grep -q 'results/' "$T/join.sh" || fail "no join in docs/quillmark-check.md"
export PATH="$(dirname "$PROGRAM"):$PATH"

# The joined results equal one run's (each file's lines, sorted), and the records hold
# each row of the list once.
check_joined() {  # folder
  local dir=$1
  local status=0
  (cd "$dir" && quillmark-check -q --no-progress --output-dir reference links.txt) || status=$?
  [ "$status" -eq 2 ] || fail "the reference run ended with $status, not 2 (some 404s)"
  local want got
  want=$(cd "$dir/reference" && ls links-*.txt)
  got=$(cd "$dir/results" && ls links-*.txt)
  [ "$want" = "$got" ] || fail "joined files $got, one run's $want"
  for f in $want; do
    cmp -s <(sort "$dir/reference/$f") <(sort "$dir/results/$f") || fail "results/$f differs from one run's"
  done
  python3 - "$dir/links.txt" "$dir/results/links.jsonl" <<'EOF' || fail "the joined records are not each row once"
import json, sys
rows = [n for n, line in enumerate(open(sys.argv[1]).read().split("\n")[:-1], 1) if line.strip()]
records = [json.loads(line)["row"] for line in open(sys.argv[2])]
sys.exit(0 if sorted(records) == rows else 1)
EOF
}

# 1. The recipe over a list of 40 rows: blank lines, a URL twice, 404s.
A="$T/recipe"
mkdir -p "$A"
cp "$T/links.sbatch" "$T/join.sh" "$A/"
for n in $(seq 1 40); do
  case $((n % 7)) in
    0) echo ;;
    3) echo "$url/404/r$n" ;;
    *) echo "$url/200/r$n" ;;
  esac
done >"$A/links.txt"
echo "$url/200/r1" >>"$A/links.txt"
status=0
(cd "$A" && mkdir -p results && timeout 300 sbatch --array=1-4 --wait links.sbatch) || status=$?
[ "$status" -eq 2 ] || fail "sbatch --wait ended with $status, not 2 (some 404s)"
(cd "$A" && bash join.sh)
check_joined "$A"
echo "ok: the array recipe's joined shards hold what one run holds"

# 2. Shard 2 (rows 1, 5, 9, ...) holds links that the server holds from row 21 on: the task
# is killed with SIGKILL while they are in flight, then run again with the same script.
B="$T/killed"
mkdir -p "$B"
cp "$T/links.sbatch" "$T/join.sh" "$B/"
: >"$T/requests.log"
for n in $(seq 1 40); do
  if [ $((n % 4)) -eq 1 ] && [ "$n" -gt 20 ]; then
    echo "$url/held/r$n"
  elif [ "$n" -eq 22 ]; then
    echo "$url/404/r$n"  # in shard 3
  else
    echo "$url/200/r$n"
  fi
done >"$B/links.txt"
job=$(cd "$B" && mkdir -p results && sbatch --parsable --array=1-4 links.sbatch)
recorded_early() { [ -f "$B/results/shard-2.jsonl" ] && [ "$(wc -l <"$B/results/shard-2.jsonl")" -eq 5 ]; }
held_asked() { [ "$(grep -c '^/held/' "$T/requests.log")" -eq 5 ]; }
wait_for 120 recorded_early || fail "task 2 did not record its first rows"
wait_for 60 held_asked || fail "task 2 did not ask for its held rows"
scancel --signal=KILL --full "${job}_2"
others_done() { [ -z "$(squeue -h -j "$job" 2>/dev/null)" ]; }
wait_for 300 others_done || fail "the array did not end"
[ "$(wc -l <"$B/results/shard-2.jsonl")" -eq 5 ] || fail "the killed task recorded more than its first rows"
touch "$T/release"
status=0
(cd "$B" && timeout 300 sbatch --array=2 --wait links.sbatch) || status=$?
[ "$status" -eq 0 ] || fail "the resumed task ended with $status"
(cd "$B" && bash join.sh)
# Each row of shard 2 recorded before the kill was asked for once; the held ones twice.
for n in 1 5 9 13 17; do
  [ "$(grep -c "^/200/r$n\$" "$T/requests.log")" -eq 1 ] || fail "row $n was checked again"
done
check_joined "$B"
echo "ok: a task killed mid-run and run again holds each row once"
