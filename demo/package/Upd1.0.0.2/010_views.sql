create view customer_overview as
select c.customer_id,
       c.name,
       d.logo is not null  as has_logo,
       d.terms is not null as has_terms
  from customer c
  left join customer_doc d on d.customer_id = c.customer_id;
