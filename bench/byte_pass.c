/* The floor of one conf_roundtrip run: one plain pass over the file's bytes.
 * It reads the file whole as conf_roundtrip does (open, fstat, one buffer of
 * the file's size), reads each byte once, tells a line end from the rest,
 * appends it to an output buffer of the file's size, frees the input and
 * writes the output to standard output. bench/roundtrip_cost.sh builds it as
 * Debian builds its programs (cc -O2) and compares conf_roundtrip with it.
 *   byte_pass FILE */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: byte_pass FILE\n", stderr);
    return 1;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  const size_t room = (size_t)st.st_size + 1;
  char* in = malloc(room);
  char* out = malloc(room);
  if (!in || !out) return 1;
  size_t got = 0;
  for (ssize_t n; got < room && (n = read(fd, in + got, room - got)) > 0;) got += (size_t)n;
  close(fd);
  size_t lines = 0;
  for (size_t i = 0; i < got; ++i) {
    const char c = in[i];
    if (c == '\n') ++lines;
    out[i] = c;
  }
  free(in);
  for (size_t done = 0; done < got;) {
    const ssize_t n = write(1, out + done, got - done);
    if (n <= 0) return 1;
    done += (size_t)n;
  }
  free(out);
  return lines > got;
}
