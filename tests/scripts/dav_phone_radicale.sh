#!/usr/bin/env bash
# A phone and the organiser through radicale (dav_phone.inc).
DAV_SERVER=radicale
source "$(dirname "$0")/dav_phone.inc"
