# Shared by the build, run and test scripts: configure and build one build folder.
# Usage: build_tree DIR [cmake options...]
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
  cmake --build "$dir" -j "$(nproc)"
}
