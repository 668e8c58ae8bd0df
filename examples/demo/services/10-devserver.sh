# The demo's update server: serves the version archives packed by the build on a free
# loopback port, and points the shell at it. Sourced by run-demo.
devserver_root="$VANDRA_BUILD/demo/update"
devserver_port_file="$(dirname "$DEMO_SETTINGS")/devserver.port"
"$VANDRA_BUILD/tools/devserver/devserver" --settings "$devserver_root/devserver.toml" \
  --port 0 --port-file "$devserver_port_file" --log "$(dirname "$DEMO_SETTINGS")/devserver.log" &
echo $! >>"$DEMO_PIDS_FILE"
for _ in $(seq 1 200); do
  [ -s "$devserver_port_file" ] && break
  sleep 0.05
done
if [ ! -s "$devserver_port_file" ]; then
  echo "10-devserver: the update server did not start" >&2
  exit 1
fi
devserver_url="http://127.0.0.1:$(cat "$devserver_port_file")"
# Every archive the demo ships or serves is signed; the shell refuses any other.
demo_public_key="$(grep -v -- '-----' "$VANDRA_BUILD/demo/keys/public.pem" | tr -d '\n')"
cat >>"$DEMO_SETTINGS" <<SETTINGS
update.public_key = "$demo_public_key"
build.update_server = "$devserver_url/"
build.web_server = "$devserver_url"
build.login_server = "$devserver_url"
device.streaming_assets_folder = "$VANDRA_BUILD/demo/package"
update.progress_bar = true
SETTINGS
# The update waits 0.5 s between steps: give the run time for the unpack and both downloads.
if [ "${DEMO_SECONDS:-3}" -lt 8 ]; then export DEMO_SECONDS=8; fi
