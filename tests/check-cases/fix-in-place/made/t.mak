# a template with DOS line ends
!ifdef DEBUG
CFLAGS = -g
!else
CFLAGS = -O
!endif
!IFDEF after the end
