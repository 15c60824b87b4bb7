#!/usr/bin/env bash
# Fails when an include runs against the layer order:
#   start-up (runner/*.cpp) -> console, gui -> host -> package -> driver -> steps
#   -> SharedCode6 -> platform; the patch builder (tools/) -> SharedCode6 -> platform.
# steps may take the engine interfaces (driver/cPatchExecIntf.h) and nothing else of the layers
# above it; the engine's targets (steps, driver, package) link neither host, console nor Qt.
set -euo pipefail
root=$(cd "${1:?usage: check_layers.sh SOURCE_DIR}" && pwd)
cd "$root"

# What each folder may include of the project's own layers.
declare -A allowed=(
    [platform]='platform/'
    [SharedCode6]='platform/|SharedCode6/'
    [tools]='platform/|SharedCode6/|tools/'
    [runner/steps]='platform/|SharedCode6/|runner/steps/|runner/driver/cPatchExecIntf\.h'
    [runner/driver]='platform/|SharedCode6/|runner/steps/|runner/driver/'
    [runner/package]='platform/|SharedCode6/|runner/steps/|runner/driver/|runner/package/'
    [runner/host]='platform/|SharedCode6/|runner/steps/|runner/driver/|runner/package/|runner/host/'
    [runner/console]='platform/|SharedCode6/|runner/steps/|runner/driver/|runner/package/|runner/host/|runner/console/'
    [runner/gui]='platform/|SharedCode6/|runner/steps/|runner/driver/|runner/package/|runner/host/|runner/gui/'
)
own='"(platform|SharedCode6|runner|tools|tests)/'

failed=0
for folder in "${!allowed[@]}"; do
    while IFS= read -r hit; do
        target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"${hit#*:*:}")
        if ! grep -qE "^(${allowed[$folder]})" <<<"$target"; then
            echo "$hit"
            failed=1
        fi
    done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$own" "$folder" \
        --include='*.h' --include='*.cpp' || true)
done

for engine in runner/steps runner/driver runner/package; do
    if grep -nE 'runner_host|runner_console|runner_gui|startup|Qt6' "$engine/CMakeLists.txt"; then
        echo "the engine target of $engine links above the engine"
        failed=1
    fi
done

if [ "$failed" -ne 0 ]; then
    echo "includes against the layer order (see the comment of $0)"
    exit 1
fi
echo "layers one way"
