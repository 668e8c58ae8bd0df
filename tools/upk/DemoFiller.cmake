# Writes a generated map file of about 700 KB into OUT, so the demo's second version is
# large enough for its download to take a few steps.
set(line "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-the demo world map row\n")
string(REPEAT "${line}" 64 block)
string(REPEAT "${block}" 128 text)
file(WRITE "${OUT}" "${text}")
