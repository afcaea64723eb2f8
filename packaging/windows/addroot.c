/* Adds a PEM root certificate to the machine's store of trusted roots (LocalMachine\ROOT), as an
   administrator does for a region's private web server. The Windows demo uses it in its Wine
   prefix: Qt's TLS through SChannel trusts the Windows store only.
     addroot.exe CA.pem */
#include <windows.h>
#include <wincrypt.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) { fputs("usage: addroot CA.pem\n", stderr); return 2; }
    FILE* f = fopen(argv[1], "rb");
    if (!f) { fprintf(stderr, "cannot read %s\n", argv[1]); return 1; }
    static char pem[65536];
    size_t n = fread(pem, 1, sizeof pem - 1, f);
    fclose(f);
    pem[n] = 0;
    BYTE der[16384];
    DWORD size = sizeof der;
    if (!CryptStringToBinaryA(pem, 0, CRYPT_STRING_BASE64HEADER, der, &size, NULL, NULL)) {
        fprintf(stderr, "no certificate in %s\n", argv[1]);
        return 1;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (!store || !CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, size,
                                                    CERT_STORE_ADD_REPLACE_EXISTING, NULL)) {
        fprintf(stderr, "cannot add the root: error %lu\n", GetLastError());
        return 1;
    }
    CertCloseStore(store, 0);
    return 0;
}
