#include <unistd.h>

int main() {
    static const char msg[] = "vandrilox-shell: the interpreter is not built yet\n";
    (void)!write(2, msg, sizeof msg - 1);
    return 2;
}
