# Sourced by .ci/run and bench/run: installs Debian packages that are not
# installed yet, quickly when all of them are.
#
#   install_packages [--if-available] NAME...
#
# Installs those of the named packages that are missing, with apt-get as
# root; an i386 package (wine32:i386) adds that architecture first. With
# --if-available, names the archive does not know are passed over. Not as
# root, it names what is missing and the command that installs it, and
# returns 1.
install_packages() {
  local if_available=0
  if [ "${1:-}" = "--if-available" ]; then
    if_available=1
    shift
  fi
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "needs: ${missing[*]} (sudo apt-get install -y ${missing[*]})" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  if [ "$if_available" = 1 ]; then
    local known=()
    for p in "${missing[@]}"; do
      apt-cache show "$p" >/dev/null 2>&1 && known+=("$p")
    done
    missing=("${known[@]}")
    [ "${#missing[@]}" -gt 0 ] || return 0
  fi
  echo "installing: ${missing[*]}" >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# The major version of the installed clang (14 for "Debian clang version
# 14.0.6"), or nothing when there is none.
clang_major_version() {
  command -v clang >/dev/null || return 0
  clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1
}
