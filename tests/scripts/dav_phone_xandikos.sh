#!/usr/bin/env bash
# A phone and the organiser through xandikos (dav_phone.inc).
DAV_SERVER=xandikos
source "$(dirname "$0")/dav_phone.inc"
