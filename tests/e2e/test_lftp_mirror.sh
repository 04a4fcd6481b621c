#!/usr/bin/env bash
# lftp mirrors a tree of Chinese and mixed-case names down in passive mode,
# up into a new folder in active mode over three sessions at once, and that
# folder down again; every copy must equal its source name for name and byte
# for byte. Names that do not exist on the server yet keep the client's case,
# although the server compares names without regard to case. Last, one file
# is resumed up and down.
set -u
. "$(dirname "$0")/e2e_lib.sh"
enter_private_network "$@"
command -v lftp >/dev/null || fail "lftp is missing (tools/install-deps.sh installs it)"

serve_everything "$1"
make_sample_tree "$HOME_DIR"
make_sample_tree "$WORK/source"
printf 'only up\n' >"$WORK/source/資料夾/新檔案.txt"

# NAME PASSIVE COMMANDS: one lftp session; the server's names are Big5 on
# the wire and UTF-8 on the local disk.
lftp_session() {
    run_client "$1" 40 lftp -d -c "
        set ftp:charset cp950; set file:charset utf-8
        set ftp:passive-mode $2; set ftp:ssl-allow no
        set net:max-retries 1; set net:timeout 10; set cmd:fail-exit yes
        open ftp://anonymous:guest@127.0.0.1
        $3"
}

cd "$WORK" || fail "no work folder"
lftp_session mirror-down on "mirror / down"
same_tree "$HOME_DIR" down

lftp_session mirror-up off "mirror -R --parallel=3 source /Uploaded"
same_tree source "$HOME_DIR/Uploaded"

# Without sync mode lftp sends commands ahead of their replies.
lftp_session mirror-back off "set ftp:sync-mode off; mirror /Uploaded back"
same_tree source back

# Moved, made and removed again, Big5 names with backslash bytes included.
lftp_session tidy on "mv /Uploaded/許功蓋 /Uploaded/改名許功蓋; mkdir -p /Made/Sub/許; rm -r /Uploaded; rmdir /Made/Sub/許"
[ ! -e "$HOME_DIR/Uploaded" ] || fail "lftp's rm -r left $(find "$HOME_DIR/Uploaded")"
[ -d "$HOME_DIR/Made/Sub" ] && [ ! -e "$HOME_DIR/Made/Sub/許" ] || fail "mkdir -p or rmdir went wrong: $(find "$HOME_DIR/Made")"

# Into names that exist in another case: the existing folder and file are
# used and keep their names, as on a disk that ignores case.
mkdir -p "$HOME_DIR/Existing/docs"
printf 'old\n' >"$HOME_DIR/Existing/docs/readme.txt"
lftp_session mirror-existing on "mirror -R source/Docs /Existing/DOCS"
same_file source/Docs/ReadMe.TXT "$HOME_DIR/Existing/docs/readme.txt"
[ "$(ls "$HOME_DIR/Existing")" = docs ] || fail "a second folder appeared: $(ls "$HOME_DIR/Existing")"

# Resumed both ways: lftp asks SIZE, then sends REST before STOR and RETR.
random_file whole.bin 3000017
head -c 1234567 whole.bin >"$HOME_DIR/Resumed.bin"
head -c 777777 whole.bin >partial.bin
lftp_session resume off "put -c whole.bin -o Resumed.bin; get -c Resumed.bin -o partial.bin"
for offset in 1234567 777777; do
    grep -aq "^---> REST $offset" "$WORK/resume.log" || fail "lftp did not resume at byte $offset"
done
same_file whole.bin "$HOME_DIR/Resumed.bin"
same_file whole.bin partial.bin

program_alive || fail "the program ended while serving"
echo "PASS"
