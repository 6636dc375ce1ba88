// String and memory helpers used everywhere (locale-independent, null-tolerant where noted).
#pragma once
#include <cstddef>
#include <sys/types.h>

size_t vx_strlen(const char *s);
char *vx_strchr(const char *s, int c);
int vx_strcmp(const char *s1, const char *s2);
int vx_strncmp(const char *s1, const char *s2, size_t n);
[[nodiscard]] char *vx_strdup(const char *s);
// The first n bytes of s (which must hold them) as a new string.
[[nodiscard]] char *vx_strndup(const char *s, size_t n);
[[nodiscard]] char *vx_strjoin_sepc(const char *s1, const char *s2, char sep);
size_t vx_strlcpy(char *dst, const char *src, size_t size);
void *vx_memcpy(void *dest, const void *src, size_t n);
void *vx_memmove(void *dest, const void *src, size_t n);
void *vx_memset(void *s, int c, size_t n);
void vx_bzero(void *s, size_t n);
[[nodiscard]] void *vx_calloc(size_t nmemb, size_t size);
int vx_isalpha(int c);
int vx_isdigit(int c);
int vx_isalnum(int c);
[[nodiscard]] char *vx_itoa(int n);
// Room for the decimal text of any int and its terminator.
constexpr size_t k_decimal_room = 12;
// Writes the decimal text of n (a '-' first when negative) and its terminator into out;
// gives its length. vx_itoa's text, with no allocation.
size_t format_decimal(int n, char (&out)[k_decimal_room]);
int max_int(int a, int b);
int min_int(int a, int b);
long max_long(long a, long b);
long min_long(long a, long b);
void *free2(void *p1, void *p2);
// The working directory's path as a new string, however long; null with errno set on failure.
[[nodiscard]] char *vx_getcwd(void);
// write(2), started again when a signal interrupts it before anything was written (the
// interpreter's keyboard-signal handlers do not restart system calls).
ssize_t vx_write(int fd, const void *buf, size_t n);
// All n bytes, a short write going on where it stopped; false at the first failure (errno
// then says why).
[[nodiscard]] bool vx_write_all(int fd, const void *buf, size_t n);
