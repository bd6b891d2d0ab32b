// `pcbhost node DIR --node N [--status X] [--chat-request M] [--name NAME]
// [--city CITY]`: pcbhost acting as another node of the sample system, writing
// its own record of the node status file (MAIN/USERNET.DAT); without --status
// or --chat-request it lists the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layout.h"

namespace pcbhost {

namespace {

constexpr long kRecord = 53;
constexpr int kMaxNode = 99;

bool parse_node(const char* text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 1 || v > kMaxNode) return false;
  out = static_cast<int>(v);
  return true;
}

int list(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::printf("No node status file (%s)\n", path.c_str());
    return 0;
  }
  char r[kRecord];
  int k = 0;
  while (std::fread(r, 1, kRecord, f) == static_cast<std::size_t>(kRecord)) {
    ++k;
    for (char& c : r)
      if (static_cast<unsigned char>(c) < 32) c = '.';
    std::printf("%2d [%.*s]\n", k, static_cast<int>(kRecord), r);
  }
  std::fclose(f);
  return 0;
}

}  // namespace

// argv[first..argc) are the options after DIR.
int cmd_node(const std::string& dir, int argc, char** argv, int first) {
  int node = 0, wanted = 0;
  bool has_status = false, has_request = false;
  std::string status, name = "SYSOP", city;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--node" && more) {
      if (!parse_node(argv[++i], node)) {
        std::fprintf(stderr, "pcbhost: --node wants a node number from 1 to %d\n", kMaxNode);
        return 2;
      }
    } else if (a == "--status" && more) {
      status = argv[++i];
      if (status.size() != 1) {
        std::fprintf(stderr, "pcbhost: --status wants one letter (or a space)\n");
        return 2;
      }
      has_status = true;
    } else if (a == "--chat-request" && more) {
      if (!parse_node(argv[++i], wanted)) {
        std::fprintf(stderr, "pcbhost: --chat-request wants a node number from 1 to %d\n", kMaxNode);
        return 2;
      }
      has_request = true;
    } else if (a == "--name" && more) {
      name = argv[++i];
    } else if (a == "--city" && more) {
      city = argv[++i];
    } else {
      std::fprintf(stderr, "pcbhost: node: unknown or incomplete option %s\n", a.c_str());
      return 2;
    }
  }
  const std::string path = layout::host_path(dir, layout::kNodeStatus);
  if (!has_status && !has_request) return list(path);
  if (node == 0) {
    std::fprintf(stderr, "pcbhost: node: --node N is required\n");
    return 2;
  }
  if (has_status && has_request) {
    std::fprintf(stderr, "pcbhost: node: --status and --chat-request share the same bytes\n");
    return 2;
  }

  std::string rec(kRecord, ' ');
  char num[8];
  std::snprintf(num, sizeof num, "%d", node);
  rec.replace(2, std::strlen(num), num);
  if (has_request) {
    std::snprintf(num, sizeof num, "%02d", wanted);
    rec.replace(0, 2, num);
  } else {
    rec[0] = status[0];
  }
  if (!has_status || status != " ") {
    rec.replace(4, name.size() < 25 ? name.size() : 25, name.substr(0, 25));
    rec.replace(29, city.size() < 24 ? city.size() : 24, city.substr(0, 24));
  }

  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) f = std::fopen(path.c_str(), "w+b");
  if (!f) {
    std::fprintf(stderr, "pcbhost: cannot open %s\n", path.c_str());
    return 1;
  }
  // Blanks from the file's real end up to this node's record, as a node
  // would add them; bytes already there (even a cut record of another node)
  // stay as they are.
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = std::ftell(f);
  const long start = (node - 1) * kRecord;
  if (ok && size >= 0 && size < start) {
    std::string blank(static_cast<std::size_t>(start - size), ' ');
    ok = std::fwrite(blank.data(), 1, blank.size(), f) == blank.size();
  }
  ok = ok && std::fseek(f, start, SEEK_SET) == 0 &&
       std::fwrite(rec.data(), 1, kRecord, f) == static_cast<std::size_t>(kRecord);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "pcbhost: writing %s failed\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace pcbhost
