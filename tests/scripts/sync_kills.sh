#!/usr/bin/env bash
# The sync's kill sweep (sync_faults.sh "kills"): killed before every file
# call that changes a file, of a sync in a synced folder and of the first
# sync, then synced again; the kill points shared among the CTest shards.
# ctest-shards: 16
exec bash "$(dirname "$0")/sync_faults.sh" "$1" "$2" kills
