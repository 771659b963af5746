# Sourced by the demo script: starts the practice forum on a free port, seeds
# data.dat beside the program with the forum's banned words if it has none, and exports the
# settings that point the program at the forum.
forum_build=build-release
source scripts/start-practice-forum.sh
host=${forum_url#http://}

data=build-release/bin/data.dat
if [ ! -e "$data" ]; then
  # The program keeps its words in code page 936 with CR LF line ends, a count line first.
  words=$(grep -v '^$' practice-forum/banned-words.txt)
  { printf '%s\r\n' "$(printf '%s\n' "$words" | wc -l)"; printf '%s\n' "$words" | sed 's/$/\r/'; } |
    iconv -f UTF-8 -t CP936 >"$data"
fi

export SORVANE_FORUM_HOST="$host"
export SORVANE_START_PAGE="$host/login"
echo "practice forum: $forum_url  (owner: moderator / practice, forum: 练习吧)"
