# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the test scripts that start the program with settings of their
# own: the one way they write settings.ini.
#
#   write_settings <file> [SECTION.Key=value...]
#       A quiet start (the main window, no overlay, no autostart, not on top),
#       the first interface, Total as the chosen period and the first icon
#       set; each key given is put in place of its default or added, its
#       section after the ones before it.
#   "${old_history[@]}"
#       Keys (for write_settings) of a history last saved on 1 January 2020,
#       with 5 MB received and 1 MB sent in Total: a start rolls its days and
#       months over, so a save shows.
#   old_history_saved <file>
#       Fails the test (its fail function) unless the file holds such a
#       history saved again: its day rolled over and Total not lower.
write_settings() {
    local file=$1
    shift
    local -a sections=() keys=()
    local -A values=()
    local entry key section
    for entry in GENERAL.Launch=0 GENERAL.Desktop=0 GENERAL.Bandwidth=1 GENERAL.OnTop=0 GENERAL.Interface=1 \
        GENERAL.Value=3 ICONS.Icon=0 "$@"; do
        key=${entry%%=*}
        section=${key%%.*}
        [[ " ${sections[*]} " == *" $section "* ]] || sections+=("$section")
        [[ -v "values[$key]" ]] || keys+=("$key")
        values[$key]=${entry#*=}
    done
    {
        for section in "${sections[@]}"; do
            echo "[$section]"
            for key in "${keys[@]}"; do
                [[ "${key%%.*}" == "$section" ]] && echo "${key#*.}=${values[$key]}"
            done
        done
    } >"$file"
}

old_history=(HYSTORY.DateToday=1/1/2020 HYSTORY.SentToday=0 HYSTORY.RecvToday=0 HYSTORY.DateMonth=1
    HYSTORY.SentMonth=0 HYSTORY.RecvMonth=0 HYSTORY.DateLast=12 HYSTORY.SentLast=0 HYSTORY.RecvLast=0
    HYSTORY.DateTotal=1/1/2020 HYSTORY.SentTotal=1048576 HYSTORY.RecvTotal=5242880)

old_history_saved() {
    grep -q '^DateToday=1/1/2020' "$1" && fail "the history was not saved: $(cat "$1")"
    local recv_total
    recv_total=$(sed -n 's/^RecvTotal=//p' "$1" | tr -d '\r')
    ((recv_total >= 5242880)) || fail "RecvTotal went down: $recv_total"
}
