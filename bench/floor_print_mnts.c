/* The floor of one print_mnts run: the system calls print_mnts makes and the
 * bytes it writes, in plain C, and nothing else (no YAML, no configuration
 * records, no log machinery). bench/startup_cost.sh builds it as Debian builds
 * its programs (cc -O2, dynamically linked) and compares print_mnts with it.
 *
 * What a run of print_mnts does at the system level, in order:
 *   - asks for the CPUs it may run on (the process-slot limiter);
 *   - stats ./etc/kestrova.conf; when that fails, writes the ERROR line to
 *     standard error, still tries to open the file and writes the WARN line
 *     of the failed load to standard output; otherwise opens it, fstats it,
 *     takes a read lock on it (so that no writer rewrites it meanwhile) and
 *     reads it to its end;
 *   - when the file gives no `ipaddr:` or no `netmask:` line (a byte
 *     comparison here; print_mnts decodes the YAML), opens a UDP socket,
 *     connects it to 8.8.8.8 port 80 (nothing is sent) and reads the local
 *     address, and writes a WARN line for each missing value, the netmask
 *     taken from the address's class;
 *   - writes the 213-byte mount list in one write and exits 0. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kMounts[] =
    "Mount Points:\n"
    "- Dest: /etc/resolv.conf\n"
    "  Source: /etc/resolv.conf\n"
    "- Dest: etc/zypp/credentials.d/SCCcredentials\n"
    "  Source: etc/zypp/credentials.d/SCCcredentials\n"
    "- Dest: /etc/SUSEConnect\n"
    "  Source: /etc/SUSEConnect\n"
    "\n";
_Static_assert(sizeof kMounts - 1 == 213, "the mount list is 213 bytes");

static const char kConf[] = "./etc/kestrova.conf";
static const char kNotFound[] = "ERROR  : Configuration file not found: ./etc/kestrova.conf\n";
static const char kNotRead[] = "WARN   : Error reading Kestrova configuration file\n";

static char text[(1 << 16) + 1];  /* the last byte stays NUL */

/* Whether some line of the text begins with key (given with the line feed
 * before it, as "\nipaddr:"). The text ends with a NUL byte; strstr's
 * vectorised search keeps the floor's own cost small beside the file's size. */
static int has_line(const char *key) {
  if (strncmp(text, key + 1, strlen(key + 1)) == 0) return 1;
  return strstr(text, key) != NULL;
}

static void put(int fd, const char *s, size_t n) {
  if (write(fd, s, n) < 0) { /* ignored, as print_mnts ignores it */
  }
}

int main(void) {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) { /* the limiter then assumes one CPU */
  }

  size_t n = 0;
  int have_addr = 0, have_mask = 0;
  struct stat st;
  if (stat(kConf, &st) != 0) {
    put(2, kNotFound, sizeof kNotFound - 1);
    int fd = open(kConf, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    put(1, kNotRead, sizeof kNotRead - 1);
  } else {
    int fd = open(kConf, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      if (fstat(fd, &st) == 0) {
        struct flock lock = {.l_type = F_RDLCK, .l_whence = SEEK_SET};
        (void)fcntl(fd, F_OFD_SETLK, &lock);
        ssize_t got;
        while (n < sizeof text - 1 && (got = read(fd, text + n, sizeof text - 1 - n)) > 0) n += (size_t)got;
      }
      close(fd);
    }
    have_addr = has_line("\nipaddr:");
    have_mask = has_line("\nnetmask:");
  }

  if (!have_addr || !have_mask) {
    unsigned char a[4] = {0, 0, 0, 0};
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s >= 0) {
      struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons(80)};
      to.sin_addr.s_addr = htonl(0x08080808u);
      if (connect(s, (struct sockaddr *)&to, sizeof to) == 0) {
        struct sockaddr_in me;
        socklen_t len = sizeof me;
        if (getsockname(s, (struct sockaddr *)&me, &len) == 0) memcpy(a, &me.sin_addr.s_addr, 4);
      }
    }
    char line[160];
    int k;
    if (!have_addr) {
      k = snprintf(line, sizeof line,
                   "WARN   : IP address is not configured in kestrovad.conf, using %u.%u.%u.%u\n", a[0],
                   a[1], a[2], a[3]);
      if (k > 0) put(1, line, (size_t)k);
    }
    if (!have_mask) {
      const char *mask = a[0] < 128 ? "255.0.0.0" : a[0] < 192 ? "255.255.0.0" : "255.255.255.0";
      k = snprintf(line, sizeof line, "WARN   : Netmask address is not configured in kestrovad.conf, using %s\n",
                   mask);
      if (k > 0) put(1, line, (size_t)k);
    }
  }
  put(1, kMounts, sizeof kMounts - 1);
  return 0;
}
