#!/usr/bin/env bash
# The requests one `tarvo execute` sends to the bench's fake campus (tarvo_bench_campus), sent by
# curl one after another, each on a fresh connection: the baseline bench/measure.sh holds the
# program against.
#   bench/campus_curl.sh online|dorm|staff CA_FILE     sends them
#   bench/campus_curl.sh online|dorm|staff --count     prints how many replies they wait for
# The addresses are those the loopback build of the black-box tests has built in.
set -euo pipefail
mode=${1:?usage: $0 online|dorm|staff CA_FILE|--count}
probe=http://127.0.0.81:18080/
gateway=127.0.0.82:801
portal=portal.loopback.test

case $mode in
  online) count=1 ;;
  dorm) count=2 ;;
  staff) count=4 ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
if [[ ${2:-} == --count ]]; then
  echo "$count"
  exit 0
fi
ca=${2:?usage: $0 $mode CA_FILE}
get=(curl -s -o /dev/null -A "Dessa Service")
tls=(--resolve "$portal:443:127.0.0.83" --cacert "$ca")

"${get[@]}" "$probe"
case $mode in
  dorm)
    curl -s -o /dev/null -0 -A "Dr.COM HTTP CLIENT" -H "Accept-Language: zh-CN" \
      -H "Connection: Close" -H "time: $(date +%s)" \
      --data "DDDDD=%2C0%2C20230001&upass=Sec%26ret+pw9&0MKKey=0123456789&ver=1.3.5.201712141.P.W.A" \
      "http://$gateway/eportal/?c=ACSetting&a=Login&jsVersion=3.0&wlanuserip=10.1.2.3&wlanacname=ac1&wlanacip=10.0.0.1"
    ;;
  staff)
    "${get[@]}" "${tls[@]}" "https://$portal/srun_portal_pc?ac_id=1"
    "${get[@]}" "${tls[@]}" "https://$portal/cgi-bin/get_challenge?username=20230001&ip="
    "${get[@]}" "${tls[@]}" "https://$portal/cgi-bin/srun_portal?action=login&username=20230001&password=%7BMD5%7D4879e533f53e7ebd6f40a4f602d3de78&ac_id=1&ip=10.20.30.40&chksum=89493091c07cb1f9db2e657d7c55def86d316708&info=%7BSRBX1%7Dvsk291UntJoQm%2FmA96GdFyMizKGDtxzPSL3P3zv5i0s%2By5Wg8HhCZYEBqZfHKG%2BDxVdWnVnZHtiD3Gm0MjcqnuA%2F%2BwoD1BuZ1twxKD0%2FmlQ8NzZxBpmIJHTIp6V8SOxui1ep5V5fxM2%3D&n=200&type=1&os=Windows&name=Windows&double_stack=0"
    ;;
esac
