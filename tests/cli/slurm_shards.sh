#!/usr/bin/env bash
# An ensemble spread over a Slurm array job: a one-node Slurm (munged,
# slurmctld, slurmd) started here on localhost in a folder of its own, a
# 4-task array of `velmora-cli --shard auto` submitted to it, the merge as a
# job that depends on the array, and the merged file compared with the whole
# ensemble made in one process. Run by ctest:
#   slurm_shards.sh VELMORA_CLI DATA_DIR
# Exit status 77 (ctest: skipped) when Slurm or munge is not installed or does
# not start here (a container that cannot run it); every wait is bounded and
# the daemons are stopped on every way out.
set -uo pipefail
# Absolute: the jobs run in a folder of their own.
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$2" && pwd)

skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  for log in "${work:-/nonexistent}"/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

for tool in munged mungekey slurmctld slurmd sbatch scontrol squeue scancel sinfo timeout; do
  command -v "$tool" >/dev/null 2>&1 ||
    skip "$tool is not installed (Debian: apt-get install slurm-wlm munge, as scripts/setup does)"
done

# Nothing of a Slurm the tests may run under reaches the one started here.
for variable in $(compgen -e | grep '^SLURM_'); do unset "$variable"; done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-slurm-XXXXXX") || skip "no temporary folder"
# munged wants every folder above its socket open to all (to look into, not to write).
chmod 711 "$work"
daemons=()
cleanup() {
  # The jobs first (each also has a time limit of its own), then the daemons by their ids.
  if [ "${SLURM_CONF:-}" = "$work/slurm.conf" ]; then
    timeout 5 scancel --quiet --user="$(id -un)" >/dev/null 2>&1
    local end=$((SECONDS + 5))
    while [ $SECONDS -lt $end ] && ! no_jobs; do sleep 0.1; done
  fi
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${daemons[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
# True when the controller answers and has no job left.
no_jobs() {
  local queue
  queue=$(timeout 2 squeue --noheader 2>/dev/null) && [ -z "$queue" ]
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Two free ports on the loopback interface.
read -r ctld_port slurmd_port < <(python3 - 2>/dev/null <<'EOF' || echo "$((20000 + RANDOM % 20000)) $((40000 + RANDOM % 20000))"
import socket
ports = []
sockets = []
for _ in range(2):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    sockets.append(s)
    ports.append(str(s.getsockname()[1]))
print(" ".join(ports))
EOF
)

user=$(id -un)
mkdir -p "$work/munge" "$work/key" "$work/state" "$work/spool" "$work/jobs"
chmod 755 "$work/munge"
chmod 700 "$work/key" "$work/state" "$work/spool"
mungekey --create --keyfile="$work/key/munge.key" >/dev/null 2>&1 || skip "mungekey cannot make a key"
munged --foreground --socket="$work/munge/munge.socket" --key-file="$work/key/munge.key" \
  --pid-file="$work/key/munged.pid" --log-file="$work/munged.log" --seed-file="$work/key/munged.seed" \
  >>"$work/munged.log" 2>&1 &
daemons+=($!)
for _ in $(seq 50); do
  [ -S "$work/munge/munge.socket" ] || ! kill -0 "${daemons[0]}" 2>/dev/null && break
  sleep 0.1
done
[ -S "$work/munge/munge.socket" ] || skip "munged does not start here: $(tail -n 3 "$work/munged.log" 2>/dev/null)"

cpus=4
export SLURM_CONF="$work/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=velmora
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
MailProg=/bin/true
NodeName=velmora1 NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=velmora Nodes=velmora1 Default=YES MaxTime=5 State=UP
EOF

slurmctld -D -f "$SLURM_CONF" >>"$work/slurmctld.log" 2>&1 &
daemons+=($!)
slurmd -D -N velmora1 -f "$SLURM_CONF" >>"$work/slurmd.log" 2>&1 &
daemons+=($!)
idle=
end=$((SECONDS + 20))
while [ $SECONDS -lt $end ]; do
  state=$(timeout 2 sinfo --noheader --nodes=velmora1 --format=%t 2>/dev/null)
  case $state in idle*) idle=1 && break ;; esac
  sleep 0.1
done
[ -n "$idle" ] || skip "Slurm does not start here (node state \"${state:-none}\"): $(tail -n 3 "$work/slurmd.log" 2>/dev/null)"
echo "one-node Slurm up on ports $ctld_port and $slurmd_port"

# The array job: each of its 4 tasks makes its shard of the ensemble; the
# merge is a job of its own that starts when every task has succeeded.
ensemble=(--data "$data" --start 2003-01 --end 2004-12 --vary-all 15 --runs 200 --seed 11 --quiet)
jobs=$work/jobs
{
  echo '#!/bin/sh'
  printf 'exec'
  printf ' %q' "$cli" "${ensemble[@]}" --shard auto
  echo ' --runs-csv "part-$SLURM_ARRAY_TASK_ID.csv"'
} >"$jobs/shard.sh"
array=$(timeout 10 sbatch --parsable --array=1-4 --time=1 --chdir="$jobs" --output="$jobs/shard-%a.log" \
  "$jobs/shard.sh") || fail "sbatch of the array job failed"
merge=$(timeout 10 sbatch --parsable --dependency="afterok:$array" --kill-on-invalid-dep=yes --time=1 --chdir="$jobs" \
  --output="$jobs/merge.log" --wrap "$(printf '%q ' "$cli" --merge-shards runs.csv part-{1..4}.csv)") ||
  fail "sbatch of the merge job failed"
echo "submitted the array job $array and the merge job $merge"
done_jobs=
end=$((SECONDS + 60))
while [ $SECONDS -lt $end ]; do
  if no_jobs; then
    done_jobs=1
    break
  fi
  sleep 0.1
done
[ -n "$done_jobs" ] || fail "the jobs did not finish within a minute: $(timeout 2 squeue 2>&1)"
states=$(timeout 5 scontrol --oneliner show job "$array"; timeout 5 scontrol --oneliner show job "$merge")
completed=$(grep -c 'JobState=COMPLETED .*ExitCode=0:0' <<<"$states")
[ "$completed" = 5 ] ||
  fail "not every job completed:
$(sed 's/^JobId=\([0-9]*\) .*JobState=\([A-Z_]*\) .*ExitCode=\([0-9:]*\).*/job \1: \2, exit code \3/' <<<"$states")
$(cat "$jobs"/*.log 2>/dev/null)"
for k in 1 2 3 4; do
  grep -q "^velmora-cli: --shard auto: shard $k/4 from the Slurm array job (SLURM_ARRAY_TASK_ID=$k," \
    "$jobs/shard-$k.log" || fail "task $k did not say which shard it took: $(cat "$jobs/shard-$k.log")"
done
grep -qx "Merged 4 shards of 200 runs into runs.csv" "$jobs/merge.log" || fail "the merge said: $(cat "$jobs/merge.log")"

# The same ensemble in one process: the merged file is its --shard 1/1 file
# byte for byte, and after the identity line its file without --shard.
"$cli" "${ensemble[@]}" --runs-csv "$work/whole.csv" --shard 1/1 >/dev/null || fail "the whole ensemble failed"
"$cli" "${ensemble[@]}" --runs-csv "$work/plain.csv" >/dev/null || fail "the whole ensemble failed"
cmp "$jobs/runs.csv" "$work/whole.csv" || fail "the merged shards differ from the whole ensemble"
tail -n +2 "$jobs/runs.csv" | cmp - "$work/plain.csv" || fail "the merged rows differ from the whole ensemble's"
[ "$(wc -l <"$work/plain.csv")" = 201 ] || fail "the whole ensemble has not 200 rows and a header"
echo "the 4 shards of the Slurm array job, merged by the dependent job, are the whole ensemble"
