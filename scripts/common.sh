# Shared by the build, run and test scripts: configure and build one build folder.
# Usage: [BUILD_TARGETS="target..."] build_tree DIR [cmake options...]
# Builds every target, or only BUILD_TARGETS (and what they need) when it is set.
# Compiles go through ccache when it is there: paths are hashed relative to the project
# folder, so another clone of the project on the same machine reuses the same objects.
build_tree() {
  local dir=$1
  shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
  fi
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@"
  local targets=()
  for target in ${BUILD_TARGETS:-}; do
    targets+=(--target "$target")
  done
  cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}
