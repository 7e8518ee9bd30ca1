// Writes the records a test board needs into a WWIV board made by
// `wwivconfig --initialize`, through WWIV's own sdk library, so that no
// interactive editor has to be driven. Built by scripts/hosts/wwiv.sh against
// the WWIV tree it builds; not part of the door.
//
//   wwivboard BBSDIR user NUMBER HANDLE "REAL NAME" PASSWORD SL
//   wwivboard BBSDIR chain "DESCRIPTION" "COMMAND"      (STDIO exec, BBS directory)
//   wwivboard BBSDIR time SL MINUTES                      (time per logon and per day)
//
// A user gets everything WWIV's logon would otherwise ask for (birthday,
// address, phones, computer type), ANSI, 80x25, and is entered in the name
// index, as wwivconfig's sysop account is.
#include "core/file.h"
#include "core/inifile.h"
#include "sdk/chains.h"
#include "sdk/config.h"
#include "sdk/names.h"
#include "sdk/status.h"
#include "sdk/user.h"
#include "sdk/usermanager.h"
#include "sdk/vardec.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace wwiv::sdk;

namespace {

int Usage() {
  std::fputs("usage: wwivboard BBSDIR user NUMBER HANDLE REALNAME PASSWORD SL\n"
             "       wwivboard BBSDIR chain DESCRIPTION COMMAND\n"
             "       wwivboard BBSDIR time SL MINUTES\n",
             stderr);
  return 2;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "wwivboard: %s\n", what.c_str());
  return 1;
}

int AddUser(Config& config, int number, const std::string& handle, const std::string& real,
            const std::string& password, int sl) {
  const std::vector<uint8_t> colors{7, 11, 14, 13, 31, 10, 12, 9, 5, 3};
  const std::vector<uint8_t> bwcolors{7, 15, 15, 15, 112, 15, 15, 7, 7, 7};
  User u{};
  u.ZeroUserData();
  User::CreateNewUserRecord(&u, static_cast<uint8_t>(sl), static_cast<uint8_t>(sl), 0, 0.0f,
                            colors, bwcolors);
  u.set_name(handle);
  u.real_name(real);
  u.password(password);
  u.sl(sl);
  u.dsl(sl);
  u.voice_phone("541-555-0100");
  u.data_phone("541-555-0199");
  u.street("1 Main Street");
  u.city("Springfield");
  u.state("OR");
  u.country("USA");
  u.zip_code("97477");
  u.computer_type(1);
  u.gender('F');
  u.birthday_mdy(4, 1, 1980);
  u.screen_width(80);
  u.screen_lines(25);
  u.set_flag(User::flag_ansi);
  u.set_flag(User::status_color);
  if (sl == 255) {
    u.default_editor(0xff);
  }
  UserManager users(config);
  if (!users.writeuser(&u, number)) {
    return Fail("cannot write user " + std::to_string(number));
  }
  Names names(config);
  names.Load();
  names.Add(u.name(), static_cast<uint32_t>(number));
  if (!names.Save()) {
    return Fail("cannot save the name index");
  }
  StatusMgr status(config.datadir());
  status.Run([](Status& s) { s.increment_num_users(); });
  return 0;
}

int AddChain(const Config& config, const std::string& description, const std::string& command) {
  Chains chains(config);
  chains.Load();
  chain_t c{};
  c.filename = command;
  c.description = description;
  c.exec_mode = chain_exec_mode_t::stdio;
  c.dir = chain_exec_dir_t::bbs;
  c.ansi = true;
  if (!chains.insert(chains.size(), c) || !chains.Save()) {
    return Fail("cannot save the chains");
  }
  return 0;
}

int SetTime(Config& config, int sl, int minutes) {
  slrec s = config.sl(sl);
  s.time_per_logon = static_cast<uint16_t>(minutes);
  s.time_per_day = static_cast<uint16_t>(minutes);
  config.sl(sl, s);
  if (!config.Save()) {
    return Fail("cannot save the configuration");
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    return Usage();
  }
  const std::string bbsdir = argv[1];
  const std::string what = argv[2];
  Config config(bbsdir);
  if (!config.IsInitialized()) {
    return Fail("no WWIV configuration in " + bbsdir);
  }
  if (what == "user" && argc == 8) {
    return AddUser(config, std::atoi(argv[3]), argv[4], argv[5], argv[6], std::atoi(argv[7]));
  }
  if (what == "chain" && argc == 5) {
    return AddChain(config, argv[3], argv[4]);
  }
  if (what == "time" && argc == 5) {
    return SetTime(config, std::atoi(argv[3]), std::atoi(argv[4]));
  }
  return Usage();
}
