#!/bin/busybox sh
# shellcheck shell=dash
# The virtual machine's /init: loads the printer port drivers of the real kernel and runs every
# case against the two emulated ports, one line per case on the console (PASS name, or FAIL name:
# what was seen), then "vm-check: done N" and power off. Runs under busybox sh (ash), which
# the lint checks as dash.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /tmp
mount -t tmpfs tmp /tmp
exec >/dev/console 2>&1 </dev/null
cd /tmp || exit 1

V=/opt/vemko/vemko
MODULES=/lib/modules/vm
TEXT='! Neidentifikovan MCU !'
# The stable parts of the refusals of direct I/O.
DIRECT_REFUSED='cannot|does not read back|drives the printer port|not permitted|locked down'
ran=0

# One case, one console line.
line() { printf '%s\n' "$(printf '%s' "$*" | tr '\n' ' ')"; }
pass() {
  line "PASS $1${2:+ ($2)}"
  ran=$((ran + 1))
}
fail() {
  line "FAIL $1: $2"
  ran=$((ran + 1))
}

# One register of the port, in decimal, through /dev/port: what the hardware holds, not what a
# driver remembers.
reg() {
  dd if=/dev/port bs=1 skip=$(($1)) count=1 2>/dev/null | od -An -tu1 | tr -d ' '
}
setreg() {
  printf "\\$(printf %o $(($2)))" | dd of=/dev/port bs=1 seek=$(($1)) count=1 conv=notrunc \
    2>/dev/null
}
hex() { printf %02X "$1"; }

# The ppdev device of the kernel's port at a base, as /proc lists them.
dev_at() {
  for f in /proc/sys/dev/parport/parport*/base-addr; do
    [ -e "$f" ] || continue
    # A sysctl file reads only from its start, so in one piece.
    first=$(cat "$f")
    first=${first%%[!0-9]*}
    if [ "$first" = $(($1)) ]; then
      n=${f#/proc/sys/dev/parport/}
      echo "/dev/${n%%/*}"
      return
    fi
  done
}

# Polls a condition, a command line in one word evaluated anew each time, every 20 ms for at most
# $1 seconds.
wait_for() {
  limit=$(($1 * 50))
  i=0
  while ! eval "$2"; do
    i=$((i + 1))
    [ $i -ge $limit ] && return 1
    usleep 20000
  done
}

# run NAME ARGS...: the program's exit code in $rc, its output in NAME.out and NAME.err.
run() {
  local to=$1
  shift
  "$@" >"$to.out" 2>"$to.err" </dev/null
  rc=$?
}
seen() { echo "exit $rc; out: $(tail -n 3 "$1.out"); err: $(cat "$1.err")"; }
# The first line of a file that holds a text, shortened.
said() { grep -m 1 -F "$2" "$1" | cut -c1-100; }
identified_empty() { [ "$rc" = 1 ] && grep -qF "$TEXT" "$1.out"; }
# A run the kernel's state refuses: case NAME passes when it exits 1, says PATTERN on stderr and shows
# no identification; the kernel's parport lines of the moment go into the PASS line.
refused() {
  local name=$1 to=$2 pattern=$3 before klog
  shift 3
  before=$(dmesg | wc -l)
  run "$to" "$@"
  klog=$(dmesg | tail -n +$((before + 1)) | grep -iE 'parport|ppdev')
  if [ "$rc" = 1 ] && grep -q "$pattern" "$to.err" && ! grep -qF "$TEXT" "$to.out"; then
    pass "$name" "$(said "$to.err" "$pattern")...; kernel: $(echo "$klog" | sed 's/^\[[^]]*\] //' | tr '\n' ';')"
  else
    fail "$name" "$(seen "$to")"
  fi
}

# The last value a trace shows written to a register by a sequence (any when $3 is empty).
last_write() {
  grep " w $2 [0-9A-F][0-9A-F] ${3:-}" "$1" | tail -n 1 | cut -d' ' -f4
}

# The four signature bytes as the program read them: the status reads of ShiftInByte, bit 7 low
# for a 1, most significant bit first.
signature() {
  awk '$2 == "r" && $3 == "status" && $5 == "ShiftInByte" {
         n = 1 + ($6 ~ /^\+/ ? substr($6, 2) : 0)
         v = 0
         for (i = 1; i <= 2; i++) v = v * 16 + index("0123456789ABCDEF", substr($4, i, 1)) - 1
         for (k = 0; k < n; k++) { byte = byte * 2 + (v < 128); if (++bits % 8 == 0) {
           out = out sprintf("%02X ", byte); byte = 0 } }
       }
       END { print out }' "$1"
}

# Kernel log lines of the printer port drivers at warning level or above.
port_warnings() {
  dmesg -r | grep -E '^<[0-4]>' | grep -iE 'parport|ppdev|lp[0-9]|lp:'
}

load() {
  for m in "$@"; do
    insmod "$MODULES/$m.ko" || echo "vm-check: insmod $m failed"
  done
}

# --- the users: one in group lp, one not ---------------------------------------------------------
cat >/etc/passwd <<'EOF'
root:x:0:0:root:/tmp:/bin/sh
inlp:x:1000:1000:in group lp:/tmp/inlp:/bin/sh
outlp:x:1001:1001:not in group lp:/tmp/outlp:/bin/sh
EOF
cat >/etc/group <<'EOF'
root:x:0:
lp:x:7:inlp
inlp:x:1000:
outlp:x:1001:
EOF
mkdir -p /tmp/inlp /tmp/outlp
chown 1000:1000 /tmp/inlp
chown 1001:1001 /tmp/outlp
as() {
  user=$1
  shift
  su -s /bin/sh "$user" -c "$*"
}

# A copy of the program whose settings choose another base.
with_base() {
  mkdir -p "/opt/base$1"
  cp /opt/vemko/* "/opt/base$1/"
  lo=$(($1 & 255))
  hi=$(($1 >> 8))
  cfg=/opt/vemko/vemko.cfg
  { dd if=$cfg bs=1 count=4 2>/dev/null
    printf "\\$(printf %o $lo)\\$(printf %o $hi)"
    dd if=$cfg bs=1 skip=6 2>/dev/null; } >"/opt/base$1/vemko.cfg"
  echo "/opt/base$1/vemko"
}

load parport parport_pc ppdev
P0=$(dev_at 0x378)
P1=$(dev_at 0x278)
echo "vm-check: ports $P0 at 0x378, $P1 at 0x278"
[ -n "$P0" ] && [ -n "$P1" ] || {
  fail ports "the kernel did not find both ports: $(cat /proc/sys/dev/parport/*/base-addr)"
  echo "vm-check: done $ran"
  poweroff -f
}

# --- ppdev: claim, identify, release -----------------------------------------------------------
case_ppdev_identify() {
  run id $V --port=$P0 --trace=id.trace -PI
  if ! identified_empty id || grep -q cannot id.err; then
    fail ppdev_identify "$(seen id)"
    return
  fi
  last=$(last_write id.trace data)
  held=$(hex "$(reg 0x378)")
  ctl=$(reg 0x37A)
  if [ "$held" != "$last" ] || [ $((ctl & 3)) != 0 ]; then
    fail ppdev_identify "data register holds $held, the trace's last write $last; control $(hex $ctl)"
    return
  fi
  # Released: a second program claims it at once.
  run id2 $V --port=$P0 -PI
  if ! identified_empty id2 || grep -q cannot id2.err; then
    fail ppdev_identify "second program after the first: $(seen id2)"
    return
  fi
  pass ppdev_identify "signature $(signature id.trace)read; data register $held as last written; RST/VPP low; claimed again at once"
}

# --- the default port follows the settings' base -----------------------------------------------
case_default_port() {
  v=$(with_base 0x278)
  setreg 0x378 0
  setreg 0x278 0
  run def "$v" --trace=def.trace -PI
  last=$(last_write def.trace data)
  a=$(hex "$(reg 0x278)")
  b=$(hex "$(reg 0x378)")
  if ! identified_empty def || ! grep -q "Port: $P1 " def.out; then
    fail default_port "$(seen def)"
  elif [ "$a" != "$last" ] || [ "$last" = 00 ] || [ "$b" != 00 ]; then
    fail default_port "data at 0x278 $a, at 0x378 $b, last written $last"
  else
    pass default_port "banner names $P1; 0x278 holds $a as written, 0x378 untouched"
  fi
}

# --- two programs at once, while the self-test walks the lines ---------------------------------
case_busy_and_self_test() {
  $V --port=$P0 --self-test --trace=st.trace >st.out 2>st.err </dev/null &
  st=$!
  # Each line is up for a second: seen on the port itself, in the order of the walk.
  missing=""
  for bit in 0 1 2 3 4 5 6 7; do
    wait_for 10 '[ "$(reg 0x378)" = $((1 << bit)) ]' || missing="$missing port:$bit"
  done
  for c in 1 2; do
    wait_for 10 '[ $(($(reg 0x37A) & 3)) = $c ]' || missing="$missing port:control$c"
  done
  # The status lines are watched for seconds: time for a second program.
  if ! wait_for 30 'grep -qs "The status lines" st.out'; then
    fail port_in_use "the self-test did not reach its status lines: $(cat st.out st.err)"
  else
    refused port_in_use busy "another program has claimed it: vemko (pid $st)" $V --port=$P0 -PI
  fi
  wait $st
  strc=$?
  ctl=$(reg 0x37A)
  for bit in 0 1 2 3 4 5 6 7; do
    grep -q "^data bit $bit: .* high" st.out && grep -q "^data bit $bit: .* low" st.out ||
      missing="$missing out:$bit"
    grep -q " w data $(hex $((1 << bit))) SelfTest" st.trace || missing="$missing trace:$bit"
  done
  for c in 01 10; do
    grep -q "^control $c: " st.out || missing="$missing out:control$c"
  done
  # The other control bits stay as the driver set them.
  for c in 1 2; do
    grep " w control [0-9A-F][0-9A-F] SelfTest" st.trace | cut -d' ' -f4 | {
      while read -r v; do [ $((0x$v & 3)) = $c ] && exit 0; done
      exit 1
    } || missing="$missing trace:control$c"
  done
  last=$(last_write st.trace control)
  if [ "$strc" != 0 ] || [ -n "$missing" ] || [ $((0x$last & 3)) != 0 ] || [ $((ctl & 3)) != 0 ] ||
    ! grep -q "board is powered down" st.out; then
    fail self_test "exit $strc; missing$missing; last control write $last, register $(hex $ctl); $(tail -n 2 st.out) $(cat st.err)"
  else
    pass self_test "8 data lines and RST/VPP 01, 10 named, traced and seen on the port in turn; last control write $last, register $(hex $ctl)"
  fi
}

# --- permission through group lp ---------------------------------------------------------------
case_permission() {
  chown root:lp $P0
  chmod 0660 $P0
  as inlp "$V --port=$P0 -PI >perm.out 2>perm.err </dev/null"
  rc=$?
  if ! identified_empty perm || grep -q "permission" perm.err; then
    fail group_lp_user "$(seen perm)"
  else
    pass group_lp_user "$(stat -c '%A %U:%G' $P0)"
  fi
  # The node as it is before the rule is applied: root's alone. A member of lp hears of the rule.
  chown root:root $P0
  chmod 0600 $P0
  as inlp "$V --port=$P0 -PI >norule.out 2>norule.err </dev/null"
  rc=$?
  if [ "$rc" = 1 ] && grep -q "you are in group lp, but $P0 is root:root 0600: the udev rule" norule.err &&
    grep -q "udevadm trigger --subsystem-match=ppdev" norule.err && ! grep -q "join group" norule.err; then
    pass udev_rule_not_applied "$(said norule.err 'udev rule')..."
  else
    fail udev_rule_not_applied "$(seen norule)"
  fi
  chown root:lp $P0
  chmod 0660 $P0
  as outlp "$V --port=$P0 -PI >noperm.out 2>noperm.err </dev/null"
  rc=$?
  if [ "$rc" = 1 ] && grep -q "permission denied" noperm.err && grep -qw lp noperm.err; then
    pass other_user_refused "$(said noperm.err 'permission denied')..."
  else
    fail other_user_refused "$(seen noperm)"
  fi
}

# --- kill -9 at 12 V: the guardian powers the board down -----------------------------------------
# used_again NAME PROGRAM...: the port answers at once after the guardian's power-down; else case
# NAME fails.
used_again() {
  local to=$1
  shift
  run $to.after "$@" -PI
  if ! identified_empty $to.after || grep -q cannot $to.after.err; then
    fail $to "the port after the guardian: $(seen $to.after)"
    return 1
  fi
}

# erase_at_12v NAME PROGRAM...: starts PROGRAM -PE in the background ($pid), its trace in
# NAME.trace, and returns once the port shows 12 V on RST/VPP (or the program has ended). Without
# pauses: each look is a single od.
erase_at_12v() {
  local to=$1
  shift
  "$@" --trace=$to.trace -PE >$to.out 2>$to.err </dev/null &
  pid=$!
  i=0
  while kill -0 $pid 2>/dev/null && [ $i -lt 3000 ] &&
    [ $(($(od -An -tu1 -j 890 -N 1 /dev/port) & 3)) != 3 ]; do
    i=$((i + 1))
  done
}
# The erase holds 12 V for about 0.3 s, and the shell of a one-processor guest answers slowly
# beside a real-time program: a kill that lands after the pulse is tried again, three times at
# most.
kill_in_erase() {
  name=$1
  shift
  tries=""
  for attempt in 1 2 3; do
    erase_at_12v $name "$@"
    # Its scheduling policy as the kernel has it, read by the shell itself: no time lost.
    stat=""
    read -r stat </proc/$pid/stat 2>/dev/null
    kill -9 $pid 2>/dev/null
    policy=$(echo "$stat" | cut -d' ' -f41)
    wait $pid
    rc=$?
    if ! wait_for 20 'grep -q " Guardian$" $name.trace && ! pidof vemko-guardian >/dev/null'; then
      fail $name "exit $rc; no guardian lines in the trace: $(tail -n 3 $name.trace)"
      return 1
    fi
    # What the program itself last wrote before it was killed.
    before=$(grep -v " Guardian$" $name.trace | grep " w control " | tail -n 1 | cut -d' ' -f4,5)
    [ "$rc" = 137 ] && [ -n "$before" ] && [ $((0x${before% *} & 3)) = 3 ] && break
    tries="$tries attempt $attempt: exit $rc, last control write '$before';"
    before=""
  done
  last=$(last_write $name.trace control Guardian)
  ctl=$(reg 0x37A)
  if [ -z "$before" ] || [ -z "$last" ] || [ $((0x$last & 3)) != 0 ] || [ $((ctl & 3)) != 0 ]; then
    fail $name "$tries guardian's last control write '$last', register $(hex $ctl)"
    return 1
  fi
  used_again $name "$@" || return 1
  pass $name "killed at 12 V in attempt $attempt (last write control $before, scheduling policy $policy, 1 is SCHED_FIFO); guardian wrote control $last, register $(hex $ctl); the port used again at once"
}

# --- SIGSTOP at 12 V: the guardian powers the board down under the stopped program --------------
# Stopped in the erase as kill_in_erase kills; a stop that lands after the board is down (the run
# then ends with 0) is tried again, three times at most.
stop_in_erase() {
  name=$1
  shift
  tries=""
  for attempt in 1 2 3; do
    rm -f $name.trace
    erase_at_12v $name "$@"
    kill -STOP $pid 2>/dev/null
    wait_for 5 '[ "$(cut -d" " -f3 /proc/$pid/stat 2>/dev/null)" = T ]'
    # Down on the port while the program is still stopped: only the guardian can have written it.
    wait_for 5 '[ $(($(reg 0x37A) & 3)) = 0 ]'
    down=$(hex "$(reg 0x37A)")
    state=$(cut -d' ' -f3 /proc/$pid/stat 2>/dev/null)
    kill -CONT $pid 2>/dev/null
    wait $pid
    rc=$?
    [ "$rc" = 1 ] && break
    tries="$tries attempt $attempt: exit $rc, state $state;"
  done
  note=$(grep -n "^# the program was stopped with the board powered: the guardian wrote control" \
    $name.trace | head -n 1)
  # After the note, no control write sets RST/VPP high again.
  again=$(tail -n +"${note%%:*}" $name.trace | grep " w control " | cut -d' ' -f4 | {
    while read -r v; do [ $((0x$v & 2)) = 2 ] && echo "$v"; done
  })
  ctl=$(reg 0x37A)
  if [ "$rc" != 1 ] || [ "$state" != T ] || [ $((0x$down & 3)) != 0 ] || [ -z "$note" ] ||
    [ -n "$again" ] || [ $((ctl & 3)) != 0 ] ||
    ! grep -q "vemko: error: the program was stopped with the board powered; the board was powered down" $name.err; then
    fail $name "$tries state '$state' with control $down while stopped; trace note '${note#*:}'; written after it '$again'; register $(hex $ctl); $(seen $name)"
    return 1
  fi
  used_again $name "$@" || return 1
  pass $name "stopped at 12 V in attempt $attempt; control $down on the port while stopped; continued, E failed (exit 1) and RST/VPP stayed low; the port used again at once"
}

# --- lp in the way, direct I/O refused while the kernel drives the port -------------------------
case_lp_and_direct_refused() {
  load lp
  if [ ! -e /proc/sys/dev/parport/${P0#/dev/}/devices/lp ]; then
    fail lp_in_the_way "lp did not bind: $(ls /proc/sys/dev/parport/${P0#/dev/}/devices)"
  else
    refused lp_in_the_way lp "the lp driver holds the port (rmmod lp)" $V --port=$P0 -PI
  fi
  run dref $V --port=direct -PI
  if [ "$rc" = 1 ] && grep -q "parport_pc" dref.err && grep -q "used by lp" dref.err &&
    ! grep -qF "$TEXT" dref.out; then
    pass direct_refused "$(said dref.err 'parport_pc')..."
  else
    fail direct_refused "$(seen dref)"
  fi
  rmmod lp || echo "vm-check: rmmod lp failed"
}

# --- direct I/O once the kernel has let go of the port -------------------------------------------
case_direct() {
  run dir $V --port=direct --trace=dir.trace -PI
  last=$(last_write dir.trace data)
  held=$(hex "$(reg 0x378)")
  if ! identified_empty dir || grep -qE "$DIRECT_REFUSED" dir.err; then
    fail direct_identify "$(seen dir)"
  elif [ "$held" != "$last" ]; then
    fail direct_identify "data register holds $held, the trace's last write $last"
  else
    pass direct_identify "ioperm granted, read-back of 55 and AA passed, signature $(signature dir.trace)read through inb/outb"
  fi
  v=$(with_base 0x3BC)
  run nop "$v" --port=direct -PI
  if [ "$rc" = 1 ] && grep -q "does not read back" nop.err && ! grep -qF "$TEXT" nop.out; then
    pass direct_no_port_at_base "$(grep -o 'read back[^)]*)' nop.err)"
  else
    fail direct_no_port_at_base "$(seen nop)"
  fi
  as inlp "$V --port=direct -PI >dnr.out 2>dnr.err </dev/null"
  rc=$?
  if [ "$rc" = 1 ] && grep -q "not permitted" dnr.err; then
    pass direct_needs_root "$(grep -o 'not permitted[^;]*' dnr.err)"
  else
    fail direct_needs_root "$(seen dnr)"
  fi
}

# Last: lockdown cannot be lifted again, and it closes /dev/port too.
case_lockdown() {
  mkdir -p /sys/kernel/security
  mount -t securityfs none /sys/kernel/security 2>/dev/null
  if ! echo integrity >/sys/kernel/security/lockdown; then
    fail direct_under_lockdown "the kernel could not be locked down: $(cat /sys/kernel/security/lockdown)"
    return
  fi
  run lock $V --port=direct -PI
  if [ "$rc" = 1 ] && grep -q "locked down (integrity)" lock.err && ! grep -qF "$TEXT" lock.out; then
    pass direct_under_lockdown "$(grep -o 'locked down[^;]*' lock.err)"
  else
    fail direct_under_lockdown "$(seen lock)"
  fi
}

case_kernel_log() {
  expected='no more devices allowed|cannot grant exclusive access|failed to register device'
  other=$(port_warnings | grep -vE "$expected")
  refusals=$(port_warnings | grep -cE "$expected")
  crash=$(dmesg | grep -E 'WARNING:|BUG:|Call Trace|Oops')
  if [ -n "$other$crash" ]; then
    fail kernel_log "$other $crash"
  else
    pass kernel_log "no warning but the $refusals lines of the refused claims"
  fi
}

case_ppdev_identify
case_default_port
case_busy_and_self_test
case_permission
kill_in_erase kill9_ppdev $V --port=$P0
stop_in_erase stop_ppdev $V --port=$P0
case_lp_and_direct_refused
rmmod ppdev parport_pc || echo "vm-check: rmmod ppdev parport_pc failed"
case_direct
kill_in_erase kill9_direct $V --port=direct
stop_in_erase stop_direct $V --port=direct
case_lockdown
case_kernel_log
echo "vm-check: done $ran"
poweroff -f
