# Sourced by scripts/build-deb.sh and desktop/test_package.sh: the Debian releases Tollvane is
# packaged for, their apt sources, and mmdebstrap roots kept as tarballs for the runs that follow.

# The releases, oldest first, and the suffix their packages' versions carry.
tollvane_releases=(bookworm trixie)

release_number() {
  case $1 in
    bookworm) echo 12 ;;
    trixie) echo 13 ;;
    *) echo "unknown Debian release '$1' (known: ${tollvane_releases[*]})" >&2; return 1 ;;
  esac
}

release_suffix() {
  local number
  number=$(release_number "$1") && echo "deb${number}u1"
}

# The Debian mirror and security mirror of this machine's apt sources (deb822 or one-line), so
# that a machine behind its own mirror or proxy uses it; deb.debian.org where it names none.
debian_mirrors() {
  local files=() file uris
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && files+=("$file")
  done
  uris=$( ((${#files[@]})) && sed -n -E 's/^URIs:[[:space:]]*//p; s/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?(\S+).*/\2/p' \
            "${files[@]}" | tr ' ' '\n' | grep -E '^https?://' | sed 's:/*$::')
  debian_mirror=$(grep -E '/debian$' <<<"$uris" | head -n 1) || true
  debian_security_mirror=$(grep -E '/debian-security$' <<<"$uris" | head -n 1) || true
  debian_mirror=${debian_mirror:-http://deb.debian.org/debian}
  debian_security_mirror=${debian_security_mirror:-${debian_mirror}-security}
}

# The apt sources of a release in `release_sources`, one line each: the release, its updates and
# its security updates.
release_sources() {
  debian_mirrors
  release_sources=("deb $debian_mirror $1 main" "deb $debian_mirror $1-updates main"
                   "deb $debian_security_mirror $1-security main")
}

# Whether the Debian mirror answers; exits 77 (skip) for a test when it does not.
mirror_reachable() {
  debian_mirrors
  [[ $debian_mirror =~ ^(https?)://([^/:]+)(:([0-9]+))? ]] || return 1
  local port=${BASH_REMATCH[4]:-$([ "${BASH_REMATCH[1]}" = https ] && echo 443 || echo 80)}
  timeout 15 bash -c "exec 3<>/dev/tcp/${BASH_REMATCH[2]}/$port" 2>/dev/null
}

# cached_root TARBALL KEY RELEASE MMDEBSTRAP_OPTION...: a root of RELEASE made by mmdebstrap with
# those options, kept as TARBALL. A tarball made for the same KEY (what went into it: the variant,
# the packages, the build dependencies' file) and the same apt sources within the last week is
# used again; an older one is made anew, so that the roots follow the release's updates.
cached_root() {
  local tarball=$1 key=$2 release=$3
  shift 3
  release_sources "$release"
  local stamp
  stamp=$(printf '%s\n' "$key" "$release" "${release_sources[@]}" | sha256sum | cut -d' ' -f1)
  if [ -s "$tarball" ] && [ "$(cat "$tarball.stamp" 2>/dev/null)" = "$stamp" ] \
     && [ -z "$(find "$tarball" -mtime +6)" ]; then
    echo "using the root $tarball, made $(date -r "$tarball" '+%Y-%m-%d %H:%M')"
    return 0
  fi
  local started=$SECONDS
  rm -f "$tarball" "$tarball.stamp"
  mkdir -p "$(dirname "$tarball")"
  echo "making the root $tarball (log: $tarball.log)"
  if ! mmdebstrap --format=tar "$@" "$release" "$tarball.partial" "${release_sources[@]}" >"$tarball.log" 2>&1; then
    tail -n 30 "$tarball.log" >&2
    rm -f "$tarball.partial"
    return 1
  fi
  mv "$tarball.partial" "$tarball"
  echo "$stamp" >"$tarball.stamp"
  echo "made the root $tarball in $((SECONDS - started)) s"
}
