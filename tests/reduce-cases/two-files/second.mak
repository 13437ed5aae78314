!ifndef MSC
no
!endif
yes
