# Every job of the PDF queue with the attributes the tests look at, as ipptool takes it
# (ipptool -c ipp://localhost/printers/PDF get-jobs.ipp). The owner is asked for so that
# the names are not hidden. The name comes last, as it may hold commas.
{
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name $user
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-id,job-state,copies,media,job-name
  STATUS successful-ok
  DISPLAY job-id
  DISPLAY job-state
  DISPLAY copies
  DISPLAY media
  DISPLAY job-name
}
