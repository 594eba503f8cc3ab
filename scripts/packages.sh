# Sourced by the scripts: makes sure the Debian packages named are there.
# As root on Debian they are installed; otherwise the script says what to install.
need_packages() {
    missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        echo "Installing:$missing"
        if [ -z "${LUMPIX_APT_UPDATED:-}" ]; then
            apt-get update -q >/dev/null
            export LUMPIX_APT_UPDATED=1
        fi
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null
    elif command -v dpkg-query >/dev/null; then
        echo "Please install:$missing   (sudo apt-get install$missing)" >&2
        return 1
    fi
}

BUILD_PACKAGES="cmake make g++ libsdl2-dev libpng-dev zlib1g-dev"
TEST_PACKAGES="libgtest-dev python3 python3-pil imagemagick xvfb xdotool x11-apps tmux clang libclang-rt-14-dev openbox"
