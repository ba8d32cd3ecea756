#!/usr/bin/python3
"""Writes the large calendars of bench/calendar_size_bench.sh to standard output.

  calendar_gen.py many     100,000 events over the three years of the window
                           (about 91 a day), timed in a zone with its VTIMEZONE,
                           a weekly series among them
  calendar_gen.py large    about 63 MB: 240,500 events of the same kind, every
                           tenth with a folded DESCRIPTION
"""
import datetime
import sys

ZONE = ("BEGIN:VTIMEZONE\r\nTZID:Europe/Helsinki\r\nBEGIN:STANDARD\r\nDTSTART:19701025T040000\r\n"
        "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T030000\r\nTZOFFSETFROM:+0200\r\n"
        "TZOFFSETTO:+0300\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n")


def folded(line):
    out, width = [], 75
    while len(line) > width:
        out.append(line[:width])
        line = " " + line[width:]
    out.append(line)
    return "\r\n".join(out) + "\r\n"


def main():
    kind = sys.argv[1]
    count = 100000 if kind == "many" else 240500
    write = sys.stdout.write
    write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n" + ZONE)
    first = datetime.date(2025, 1, 1)
    agenda = ("Agenda: the budget\\, the plans for spring and the party after it\\n"
              "Minutes of the last meeting\\, read and approved")
    for n in range(count):
        day = first + datetime.timedelta(days=n % 1095)
        hour = 6 + n // 1095 % 14
        minute = n // (1095 * 14) % 4 * 15
        rule = "RRULE:FREQ=WEEKLY;COUNT=10\r\n" if n % 1000 == 0 else ""
        text = (f"BEGIN:VEVENT\r\nUID:bench-event-{n}@example.org\r\nDTSTAMP:20260101T000000Z\r\n"
                f"DTSTART;TZID=Europe/Helsinki:{day:%Y%m%d}T{hour:02d}{minute:02d}00\r\n"
                f"DTEND;TZID=Europe/Helsinki:{day:%Y%m%d}T{hour:02d}{minute + 10:02d}00\r\n{rule}"
                f"SUMMARY:Meeting {n} with the team\r\nLOCATION:Room {n % 40}\\, second floor\r\n")
        if n % 10 == 0:
            text += folded(f"DESCRIPTION:Meeting {n}\\n" + agenda)
        write(text + "END:VEVENT\r\n")
    write("END:VCALENDAR\r\n")


main()
