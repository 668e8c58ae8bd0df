# The demo's game server: answers each request with a compressed echo of its body on a
# free loopback port, and tells the shell where it is. Sourced by run-demo.
gameserver_port_file="$(dirname "$DEMO_SETTINGS")/gameserver.port"
"$VANDRA_BUILD/tools/gameserver/gameserver" --port 0 --port-file "$gameserver_port_file" --compress \
  2>>"$(dirname "$DEMO_SETTINGS")/gameserver.log" &
echo $! >>"$DEMO_PIDS_FILE"
for _ in $(seq 1 200); do
  [ -s "$gameserver_port_file" ] && break
  sleep 0.05
done
if [ ! -s "$gameserver_port_file" ]; then
  echo "20-gameserver: the game server did not start" >&2
  cat "$(dirname "$DEMO_SETTINGS")/gameserver.log" >&2
  exit 1
fi
cat >>"$DEMO_SETTINGS" <<SETTINGS
net.game_host = "127.0.0.1"
net.game_port = "$(cat "$gameserver_port_file")"
SETTINGS
