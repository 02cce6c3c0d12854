/* The floor for one command datagram: a process that sends 80 bytes to
   HOST PORT from an unbound socket and ends. Nothing else. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    unsigned char datagram[80] = { 0 };
    struct sockaddr_in to = { 0 };
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)atoi(argv[2]));
    if (inet_aton(argv[1], &to.sin_addr) == 0)
        return 68;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0 || sendto(fd, datagram, sizeof datagram, 0, (struct sockaddr*)&to, sizeof to) != 80)
        return 74;
    return 0;
}
