#!/usr/bin/env bash
# Share 4 of 6 of the sync's kill sweep (sync_faults.sh): killed at every
# file call that changes a file, then synced again.
exec bash "$(dirname "$0")/sync_faults.sh" "$1" "$2" kills 4 6
