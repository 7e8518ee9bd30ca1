// What each program prints for --help: the one place its usage lives, so a
// new option gets its line here.
#pragma once
#include <cstring>

namespace usage {

// True when one of the program's arguments is --help (a word of its own).
inline bool AskedForHelp(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) return true;
    return false;
}

inline constexpr const char* Brimval =
    "Usage: brimval CONFIG [/FD] [/N] [/UTF8 | /CP437] [/LITERAL] [--dropfile PATH]\n"
    "               [--node N]\n"
    "       brimval LOCAL\n"
    "       brimval --check CONFIG [the switches and options your BBS gives]\n"
    "Brimvale Trivia, a trivia door for your BBS. Run it from the door directory.\n"
    "\n"
    "  CONFIG   the configuration file (brimval.cfg, written by instbrim): the\n"
    "           drop file's path, your BBS name, your name, questions per game\n"
    "  /FD      the caller is on standard input and output (how Linux BBSes run\n"
    "           native doors); without it the caller is on the serial device of\n"
    "           the drop file's COM port\n"
    "  /N       the serial port's interrupt line (a number; ignored on Linux)\n"
    "  /UTF8    send the caller UTF-8; /CP437: the PC's own bytes (without\n"
    "           either the door asks the caller's terminal)\n"
    "  /LITERAL every colour and cursor code as the screens are written; without\n"
    "           it only the codes that change the caller's screen\n"
    "  LOCAL    play at this terminal, with no BBS and no drop file\n"
    "  --dropfile PATH  the node's drop file (any format, DOOR32.SYS and\n"
    "           BBSDEV.DRP too), over CONFIG's line 1 and BBSDEV_DRP\n"
    "  --node N the node number, over the drop file's\n"
    "  --check  check the door directory for a session started so, as the user\n"
    "           that runs it (the BBS's, not root): one line per problem and\n"
    "           what to do; writes nothing. Exits 0 when all is well, else 1\n"
    "  --help   this text\n"
    "\n"
    "Switches are whole words in any letter case; a path that holds them\n"
    "(/usr/local/...) is only a path.\n"
    "\n"
    "Environment:\n"
    "  RERUDIRAR_COM<n>    the serial device of COM<n> (default /dev/ttyS<n-1>)\n"
    "  RERUDIRAR_CONSOLE   the terminal device of your screen and sysop keys in\n"
    "                      a session that is not LOCAL (without it: no screen)\n"
    "  RERUDIRAR_CHARSET   cp437, utf8 or auto: the caller's character set\n"
    "  RERUDIRAR_TELNET    0: a TCP socket the host hands over needs no telnet\n"
    "  RERUDIRAR_WIRE      literal: as /LITERAL\n"
    "  BBSDEV_DRP          the path of a BBSDEV.DRP drop file\n"
    "  DOOR_SOCKET_FD      the caller's socket descriptor (ViSiON/3)\n"
    "\n"
    "The door always exits with status 0 (--check aside); errors go to ZUDEZU.ERR\n"
    "and, unless standard error is the caller's line, to standard error.\n";

inline constexpr const char* Instbrim =
    "Usage: instbrim\n"
    "Asks five questions and writes brimval.cfg in the current directory: the\n"
    "full path of your node's drop file, your BBS name, your first and last\n"
    "name, and the questions per game (ENTER keeps 20). Answers may be piped in,\n"
    "one per line. On a terminal it then shows what brimval --check brimval.cfg\n"
    "finds. Exits 0 when brimval.cfg is written, 1 otherwise.\n"
    "  --help   this text\n";

inline constexpr const char* Brimaint =
    "Usage: brimaint\n"
    "The nightly reset: deletes the daily-play log player.dat in the current\n"
    "directory (the door directory), so everyone may play again. Run it once a\n"
    "day from your BBS's nightly event or cron. Exits 0 when done, 1 otherwise.\n"
    "  --help   this text\n";

inline constexpr const char* Brimbank =
    "Usage: brimbank build SOURCE DIR   check SOURCE and write the bank quesnu1..30 into DIR\n"
    "       brimbank print DIR          print the bank in DIR as readable source\n"
    "       brimbank check DIR          check the installed bank in DIR\n"
    "Exits 0 when done, 1 on any problem (each named on standard error), 2 on a\n"
    "command line it does not know.\n"
    "  --help   this text\n";

inline constexpr const char* Brimleague =
    "Usage: brimleague [-c CONFIG] keygen | export | import\n"
    "League play between boards: one top ten over many BBSes, carried as signed\n"
    "packets by your mailer (binkd). Run it from the door directory.\n"
    "  keygen   make this board's key pair (brimleague.key, secret, and\n"
    "           brimleague.pub for the hub; both mode 0600, never overwritten)\n"
    "  export   a member: its best ten as a packet for the hub, into outbound;\n"
    "           the hub: the league's top ten for every member, and its own\n"
    "           league bulletins\n"
    "  import   take the league's complete packets from inbound: check, merge,\n"
    "           or move to inbound/bad/ with the reason in brimleague.log; a\n"
    "           member rewrites league.BLT and leagueG.BLT\n"
    "  -c       the configuration file (default brimleague.cfg)\n"
    "  --help   this text\n"
    "Nightly, after brimaint: brimleague export, then brimleague import.\n"
    "Exits 0 when done, 1 on a problem (named on standard error), 2 on a command\n"
    "line it does not know.\n";

inline constexpr const char* Brimwatch =
    "Usage: brimwatch [--rundir DIR] [--follow]\n"
    "       brimwatch [--rundir DIR] NODE\n"
    "       brimwatch --today [--log PATH]\n"
    "Watch the door's nodes from any terminal, as the door's user or root. Run it\n"
    "from the door directory.\n"
    "  (no NODE) list the live nodes: caller, line, character set, question,\n"
    "           score, minutes left, seconds since the caller's last key\n"
    "  --follow keep the list on this terminal, every second (q or Ctrl-C ends it)\n"
    "  NODE     attach to that node: its screen and status line here, your keys\n"
    "           are the sysop's keys (F5 runs your shell here); Ctrl-] detaches\n"
    "  --today  today's sessions from the session log, newest first: time, node,\n"
    "           caller, score and how the session ended\n"
    "  --log PATH  the session log (default: brimval.log, or RERUDIRAR_LOG)\n"
    "  --rundir DIR  the run directory of the nodes' sockets (default: run, or\n"
    "           RERUDIRAR_RUNDIR)\n"
    "  --report-fd N  for the door that starts brimwatch on your terminal: why\n"
    "           attaching failed goes to descriptor N too, closed once attached\n"
    "  --help   this text\n"
    "Exits 0 when done (detached, or the node ended), 1 on a problem (named on\n"
    "standard error), 2 on a command line it does not know.\n";

}  // namespace usage
