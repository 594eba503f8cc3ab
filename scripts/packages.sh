# Sourced by the scripts: makes sure the Debian packages named are there.
# As root on Debian they are installed; otherwise the script says what to install.
# An install that fails stops the script, naming the package.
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
        # All at once; when that fails, one at a time, so that the one that
        # can't be had is named and nothing else is left out with it.
        if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null 2>&1; then
            for p in $missing; do
                if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$p" >/dev/null; then
                    echo "Could not install the package $p" >&2
                    exit 1
                fi
            done
        fi
    elif command -v dpkg-query >/dev/null; then
        echo "Please install:$missing   (sudo apt-get install$missing)" >&2
        return 1
    fi
}

# Names that follow Debian's default versions, so that none can go missing
# when the compiler's version moves on (libclang-rt-dev is clang's libFuzzer).
BUILD_PACKAGES="cmake make g++ libsdl2-dev libpng-dev zlib1g-dev"
TEST_PACKAGES="libgtest-dev python3 python3-pil imagemagick xvfb xdotool x11-apps tmux clang libclang-rt-dev openbox pngcheck"
# The installed tool's: the .deb (dpkg-shlibdeps), its page, its completion.
TEST_PACKAGES="$TEST_PACKAGES dpkg-dev man-db mandoc lintian bash-completion zsh fish"
# Only for the benchmarks (bench/compare.py, bench/batch.py), never for the tests or CI.
BENCH_PACKAGES="libbenchmark-dev hyperfine gnuplot-nox netpbm imagemagick python3-pil time"
