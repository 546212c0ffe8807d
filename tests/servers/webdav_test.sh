#!/usr/bin/env bash
# The WebDAV recipe against Apache's mod_dav with Basic Auth, its setup
# steps run on Debian's apache2 as installed (as root) and on a server of
# the test's own: a file PUT,
# read back and deleted; under Auto a form-looking text is stored
# percent-encoded, encoding 0 stores it as written; a missing folder is 409
# and wrong credentials are 401, both in the mapping, the cycle still true.
source "$(dirname "$0")/lib.sh"
needs apache2 apache2
needs htpasswd apache2-utils
port=$(free_port)
modules=/usr/lib/apache2/modules
mkdir -p "$scratch/dav" "$scratch/lock"
htpasswd -bc "$scratch/htpasswd" virel s3cret >/dev/null 2>&1
# As root, Apache serves as www-data, which must be able to write the share.
if [ "$(id -u)" -eq 0 ]; then
  chown www-data "$scratch/dav" "$scratch/lock"
  chmod o+x "$scratch"
  user="User www-data"
fi
cat >"$scratch/apache2.conf" <<CONF
ServerRoot $scratch
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile $scratch/apache2.pid
ErrorLog $scratch/error.log
${user:-}
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authz_user_module $modules/mod_authz_user.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authn_file_module $modules/mod_authn_file.so
LoadModule auth_basic_module $modules/mod_auth_basic.so
LoadModule dav_module $modules/mod_dav.so
LoadModule dav_fs_module $modules/mod_dav_fs.so
DocumentRoot $scratch/dav
DavLockDB $scratch/lock/DavLock
<Directory $scratch/dav>
  Dav On
  AuthType Basic
  AuthName "plant"
  AuthUserFile $scratch/htpasswd
  Require valid-user
</Directory>
CONF
# The recipe's setup from a fresh server: Debian's apache2 as installed, its
# steps as written but for sudo, the port, and systemctl (apache2ctl starts
# it here: no service of the machine is touched). Its folders are this
# test's: a copy of /etc/apache2 (without Debian's own site on port 80, and
# naming the server so that Apache looks up no host name), and its state,
# run, lock and log folders in the scratch folder.
if [ "$(id -u)" -eq 0 ]; then
  debian=$scratch/debian
  mkdir -p "$debian/srv" "$debian/state" "$debian/log"
  cp -a /etc/apache2 "$debian/apache2"
  rm -f "$debian/apache2/sites-enabled/"*
  : >"$debian/apache2/ports.conf"
  echo "ServerName 127.0.0.1" >"$debian/apache2/conf-enabled/test_server_name.conf"
  sed -i -e "s|^export APACHE_PID_FILE=.*|export APACHE_PID_FILE=$debian/run/apache2.pid|" \
    -e "s|^export APACHE_RUN_DIR=.*|export APACHE_RUN_DIR=$debian/run|" \
    -e "s|^export APACHE_LOCK_DIR=.*|export APACHE_LOCK_DIR=$debian/lock|" \
    -e "s|^export APACHE_LOG_DIR=.*|export APACHE_LOG_DIR=$debian/log|" "$debian/apache2/envvars"
  chmod o+x "$scratch"
  debian_port=$(free_port)
  (
    export APACHE_CONFDIR=$debian/apache2 APACHE_STATE_DIRECTORY=$debian/state APACHE_STARTED_BY_SYSTEMD=true
    steps webdav_setup "sudo "="" /etc/apache2="$debian/apache2" /srv/dav="$debian/srv/dav" \
      127.0.0.1:8080="127.0.0.1:$debian_port" "systemctl reload apache2"="apache2ctl start" \
      >"$scratch/setup.log" 2>&1
  )
  for _ in $(seq 50); do [ -s "$debian/run/apache2.pid" ] && break; sleep 0.1; done
  [ -s "$debian/run/apache2.pid" ] ||
    fail "Apache did not start: $(cat "$scratch/setup.log" "$debian"/log/*.log 2>&1)"
  pids+=("$(cat "$debian/run/apache2.pid")")
  wait_for "http://127.0.0.1:$debian_port/"
  table=$(steps webdav 127.0.0.1:8080="127.0.0.1:$debian_port")
  expect_outcome "the PUT after the setup steps" tank_report "$table" 201
  expect_outcome "the read after the setup steps" tank_report_back "$table" 200
  expect_outcome "the DELETE after the setup steps" tank_report_gone "$table" 204
  # The catch: a 201's value is Apache's page.
  out=$(runner "$recipes/webdav.json" --address "http://127.0.0.1:$debian_port/" --format json)
  [[ $(json value "$(item_line "$out" tank_report)") == *"<title>201 Created</title>"* ]] ||
    fail "the PUT's value is not Apache's page: $(item_line "$out" tank_report)"
  expect "the read back after the setup steps" "$(json value "$(item_line "$out" tank_report_back)")" \
    "tank=north&level=80.3"
fi

start apache2 apache2 -X -f "$scratch/apache2.conf"
wait_for "http://127.0.0.1:$port/"
address="http://127.0.0.1:$port/"

table=$(steps webdav 127.0.0.1:8080="127.0.0.1:$port")
expect_outcome "the PUT in the steps" tank_report "$table" 201
expect_outcome "the read in the steps" tank_report_back "$table" 200
expect_outcome "the DELETE in the steps" tank_report_gone "$table" 204
[ ! -e "$scratch/dav/tank_report.csv" ] || fail "the steps left the file on the share"
out=$(runner "$recipes/webdav.json" --address "$address" --format json)
expect_status "the PUT" "$(item_line "$out" tank_report)" 201
expect "the file on the share" "$(cat "$scratch/dav/tank_report.csv")" "tank=north&level=80.3"
expect "the read back" "$(json value "$(item_line "$out" tank_report_back)")" "tank=north&level=80.3"
out=$(runner "$recipes/webdav_delete.json" --address "$address" --format json)
expect_status "the DELETE" "$(item_line "$out" tank_report_gone)" 204
[ ! -e "$scratch/dav/tank_report.csv" ] || fail "the file is still on the share"

# The catches: Auto percent-encodes a text that looks like a form; a PUT
# into a missing folder is 409; wrong credentials are 401.
cat >"$scratch/catches.json" <<JSON
{"device": {"address": "$address", "settings": {"username": "virel", "password": "s3cret"}},
 "items": [{"name": "auto", "settings": {"endpoint": "/auto.txt", "type": "2"}, "value": "level=80.3 %"},
           {"name": "folder", "settings": {"endpoint": "/missing/report.csv", "type": "2", "encoding": "0"},
            "value": "x", "mapping": true}]}
JSON
catches=$(runner "$scratch/catches.json" --format json)
expect "a form-looking text under Auto" "$(cat "$scratch/dav/auto.txt")" "level=80.3%20%25"
expect_status "a missing folder" "$(item_line "$catches" folder)" 409
[[ $(json mapping_error "$(item_line "$catches" folder)") == "Code: 409 "* ]] || fail "no 409 in the mapping"
sed -i 's/"s3cret"/"wrong"/' "$scratch/catches.json"
denied=$(runner "$scratch/catches.json" --format json)
expect_status "wrong credentials" "$(item_line "$denied" auto)" 401
expect "the cycle's result" "$(json result "$(cycle_line "$denied")")" True
echo "1 passed, 0 failed"
